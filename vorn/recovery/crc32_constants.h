// The CRC-32's polynomial arithmetic as compile-time constants: powers of x
// modulo the polynomial and the quotient of the Barrett reduction, from
// which the folding CRC takes its multipliers.
//
// Every value is reflected, as the CRC itself is: bit i of a 32-bit
// remainder holds the coefficient of x^(31-i), so the first bit of a byte
// stream is the highest power. A 33-bit value holds x^(32-i) in bit i.
#pragma once

#include <cstdint>

namespace vorn::crc32 {

// P = x^32 + x^26 + x^23 + ... + 1 without its x^32, reflected.
constexpr uint32_t kPolynomial = 0xEDB88320;

// The lowest `bits` bits of `value` in the opposite order.
constexpr uint64_t Reflect(uint64_t value, int bits) {
  uint64_t reflected = 0;
  for (int i = 0; i < bits; ++i) reflected |= ((value >> i) & 1) << (bits - 1 - i);
  return reflected;
}

// x^n mod P. Multiplying by x moves every coefficient one place towards
// bit 0; a coefficient that reaches x^32 is replaced by P's lower terms.
constexpr uint32_t XPowerModP(uint64_t n) {
  uint32_t r = 0x80000000;  // x^0
  for (; n > 0; --n) r = (r & 1) ? (r >> 1) ^ kPolynomial : r >> 1;
  return r;
}

// A folding multiplier, x^n mod P over 33 bits (shifted one place up). A
// carry-less product of a reflected 64-bit word W (bit i: x^(63-i)) with it
// holds W * (x^n mod P) in bits 0..95 with bit k at x^(95-k): read as a
// 128-bit register (bit k: x^(127-k)) that is W * x^(n+32) modulo P. A
// register's high-degree half H (bits 0..63, worth H * x^64) that is to be
// carried D bits on, onto the next block, takes the multiplier of
// x^(D+32); its low-degree half (bits 64..127) that of x^(D-32).
constexpr uint64_t FoldMultiplier(uint64_t n) {
  return uint64_t{XPowerModP(n)} << 1;
}

// P with its x^32, over 33 bits.
constexpr uint64_t kPolynomial33 = (uint64_t{kPolynomial} << 1) | 1;

// floor(x^64 / P) over 33 bits, by long division in the unreflected order
// (bit i: x^i), where P is 0x104C11DB7. For U of degree below 64 the
// Barrett quotient floor(floor(U / x^32) * it / x^32) is floor(U / P)
// exactly, so U mod P costs two carry-less products.
constexpr uint64_t BarrettQuotient() {
  const uint64_t p = Reflect(kPolynomial33, 33);
  uint64_t quotient = uint64_t{1} << 32;  // x^64 / x^32 first
  uint64_t rest = (p ^ (uint64_t{1} << 32)) << 32;
  for (int i = 63; i >= 32; --i) {
    if ((rest >> i) & 1) {
      quotient |= uint64_t{1} << (i - 32);
      rest ^= p << (i - 32);
    }
  }
  return Reflect(quotient, 33);
}

}  // namespace vorn::crc32
