// HMAC-SHA256 through each host's library, held to RFC 4231's test vectors.
#include <gtest/gtest.h>

#include <string>

#include "vorn/manifest/sha256.h"

namespace vorn {
namespace {

struct HmacCase {
  const char* name;
  std::string key;
  std::string message;
  // The digest's leading hex digits: all 64, or fewer where the RFC gives a
  // truncated digest only.
  const char* hex;
};

TEST(ManifestHmac, MatchesRfc4231) {
  std::string what, why;
  if (!Sha256Available(what, why)) GTEST_SKIP() << what << ": " << why;
  std::string key4;
  for (char c = 1; c <= 25; ++c) key4 += c;
  const HmacCase cases[] = {
      {"1: short key", std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"2: key shorter than the digest", "Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"3: bytes above 127", std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"4: counting key", key4, std::string(50, '\xcd'),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {"5: truncated", std::string(20, '\x0c'), "Test With Truncation",
       "a3b6167473100ee06e0c796c2955552b"},
      {"6: key longer than a block", std::string(131, '\xaa'),
       "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"7: key and message longer than a block", std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than block-size data. The "
       "key needs to be hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const HmacCase& c : cases) {
    const std::string expected = c.hex;
    EXPECT_EQ(HexDigest(HmacSha256(c.key, c.message)).substr(0, expected.size()), expected)
        << c.name;
  }
}

// A key of no bytes is a key all the same: the digest of the message under
// 64 zero bytes, which is also the digest under any shorter run of zeros.
TEST(ManifestHmac, AnEmptyKeyIsAKeyOfZeros) {
  std::string what, why;
  if (!Sha256Available(what, why)) GTEST_SKIP() << what << ": " << why;
  EXPECT_EQ(HexDigest(HmacSha256("", "")),
            "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
  EXPECT_EQ(HmacSha256("", "message"), HmacSha256(std::string(64, '\0'), "message"));
  EXPECT_NE(HmacSha256("", "message"), HmacSha256("", "massage"));
}

}  // namespace
}  // namespace vorn
