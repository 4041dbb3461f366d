// CRC-32 by slicing: eight tables, eight bytes a step.
#include "vorn/recovery/crc32.h"

#include <array>
#include <cstring>

namespace vorn {
namespace {

constexpr uint32_t kPolynomial = 0xEDB88320;

using Tables = std::array<std::array<uint32_t, 256>, 8>;

const Tables& T() {
  static const Tables tables = [] {
    Tables t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
      t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n)
      for (std::size_t k = 1; k < 8; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
  }();
  return tables;
}

}  // namespace

uint32_t Crc32Update(uint32_t crc, const void* bytes, std::size_t count) {
  const Tables& t = T();
  const auto* at = static_cast<const uint8_t*>(bytes);
  uint32_t c = ~crc;
  while (count >= 8) {
    uint32_t low = 0, high = 0;
    std::memcpy(&low, at, 4);
    std::memcpy(&high, at + 4, 4);
    low ^= c;  // the words are read little-endian, as every host here is
    c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
        t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    at += 8;
    count -= 8;
  }
  while (count-- > 0) c = (c >> 8) ^ t[0][(c ^ *at++) & 0xFF];
  return ~c;
}

uint32_t Crc32Zeros(uint32_t crc, uint64_t count) {
  static const std::array<uint8_t, 4096> zeros{};
  while (count > 0) {
    std::size_t part = count < zeros.size() ? static_cast<std::size_t>(count) : zeros.size();
    crc = Crc32Update(crc, zeros.data(), part);
    count -= part;
  }
  return crc;
}

}  // namespace vorn
