// The host-neutral half of the SHA-256 seam: digests as hex text.
#include "vorn/manifest/sha256.h"

namespace vorn {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The value 0 to 15 of a hex digit, -1 for any other character. Upper-case letters get -1 too, so
// each digest has one accepted spelling.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string HexDigest(const Sha256Digest& digest) {
  std::string text;
  text.reserve(digest.size() * 2);
  for (uint8_t byte : digest) {
    text += kHexDigits[byte >> 4];
    text += kHexDigits[byte & 15];
  }
  return text;
}

bool ReadHexDigest(std::string_view text, Sha256Digest& digest) {
  if (text.size() != digest.size() * 2) return false;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    int high = HexValue(text[2 * i]);
    int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    // "a3" gives 10 << 4 | 3 = 163. Pairs before a bad one are already stored when false is
    // returned.
    digest[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

}  // namespace vorn
