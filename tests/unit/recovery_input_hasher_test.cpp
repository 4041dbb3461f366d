// An input file's checksums made as its bytes pass, held to the plain
// digests of the whole file, its first bytes and its zero-padded slice.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "vorn/manifest/sha256.h"
#include "vorn/recovery/crc32.h"
#include "vorn/recovery/input_hasher.h"

namespace vorn::par2 {
namespace {

class RecoveryInputHasher : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string what, why;
    if (!Sha256Available(what, why)) GTEST_SKIP() << what << ": " << why;
  }
};

TEST_F(RecoveryInputHasher, EqualsThePlainDigestsOfThePaddedFile) {
  struct Case {
    std::size_t length;
    uint64_t padding;   // the slice size less the length
    std::size_t chunk;  // the bytes of each Update
  };
  const Case cases[] = {
      {0, 4, 1},         {3, 1, 1},        {5001, 3, 7},      {16383, 1, 4096},  {16384, 0, 4096},
      {16384, 0, 16384}, {16385, 3, 1000}, {20000, 0, 20000}, {40001, 9000, 13}, {70001, 3, 65536},
  };
  std::mt19937 random(30);
  InputFileHasher hasher;  // one for every case: Finish starts it again
  for (const Case& c : cases) {
    std::string bytes(c.length, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    for (std::size_t at = 0; at < bytes.size(); at += c.chunk)
      hasher.Update(bytes.data() + at, std::min(c.chunk, bytes.size() - at));
    InputFile file = hasher.Finish("p.001", c.length + c.padding);

    std::string padded = bytes + std::string(c.padding, '\0');
    SCOPED_TRACE(c.length);
    EXPECT_EQ(file.name, "p.001");
    EXPECT_EQ(file.length, c.length);
    EXPECT_EQ(file.whole, Md5Of(bytes.data(), bytes.size()));
    EXPECT_EQ(file.first_bytes,
              Md5Of(bytes.data(), std::min<std::size_t>(bytes.size(), kFirstBytesHashed)));
    EXPECT_EQ(file.slice, Md5Of(padded.data(), padded.size()));
    EXPECT_EQ(file.slice_crc, Crc32Update(0, padded.data(), padded.size()));
  }
}

}  // namespace
}  // namespace vorn::par2
