// CRC-32 by slicing (eight tables, eight bytes a step) and, where the
// processor multiplies without carries, by folding 64-byte blocks with
// PCLMULQDQ and a Barrett reduction at the end.
#include "vorn/recovery/crc32.h"

#include <array>
#include <cstring>

#include "vorn/recovery/crc32_constants.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VORN_CRC32_FOLDING 1
#endif

namespace vorn {
namespace {

using Tables = std::array<std::array<uint32_t, 256>, 8>;

const Tables& T() {
  static const Tables tables = [] {
    Tables t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ crc32::kPolynomial : c >> 1;
      t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n)
      for (std::size_t k = 1; k < 8; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
  }();
  return tables;
}

// a * b mod P, both reflected remainders: b times each power of x that a
// holds.
uint32_t MultiplyModP(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (int power = 0; power < 32 && a != 0; ++power) {
    if (a & 0x80000000u) product ^= b;
    a <<= 1;
    b = (b & 1) ? (b >> 1) ^ crc32::kPolynomial : b >> 1;
  }
  return product;
}

#ifdef VORN_CRC32_FOLDING

// Below four blocks of 16 bytes there is nothing to fold.
constexpr std::size_t kFoldMinimum = 64;

// The multipliers, each pair (high-degree half's, low-degree half's) for a
// distance of 512 bits (a 64-byte step) and of 128 (a register's width);
// constants, so that no build computes them on each call.
constexpr uint64_t kBy512[] = {crc32::FoldMultiplier(512 + 32), crc32::FoldMultiplier(512 - 32)};
constexpr uint64_t kBy128[] = {crc32::FoldMultiplier(128 + 32), crc32::FoldMultiplier(128 - 32)};
constexpr uint64_t kBy64 = crc32::FoldMultiplier(64);
constexpr uint64_t kBarrettQuotient = crc32::BarrettQuotient();

#define VORN_CRC32_TARGET __attribute__((target("pclmul,sse2")))

VORN_CRC32_TARGET inline __m128i Load(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

VORN_CRC32_TARGET inline __m128i Multipliers(uint64_t low_half, uint64_t high_half) {
  return _mm_set_epi64x(static_cast<long long>(high_half), static_cast<long long>(low_half));
}

// Carries the register onto `next` by the pair of multipliers of its
// distance (see FoldMultiplier).
VORN_CRC32_TARGET inline __m128i Fold(__m128i reg, __m128i multipliers, __m128i next) {
  const __m128i high_degree = _mm_clmulepi64_si128(reg, multipliers, 0x00);
  const __m128i low_degree = _mm_clmulepi64_si128(reg, multipliers, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high_degree, low_degree), next);
}

VORN_CRC32_TARGET uint32_t Crc32UpdateFolding(uint32_t crc, const void* bytes, std::size_t count) {
  if (count < kFoldMinimum) return Crc32UpdateTable(crc, bytes, count);
  const auto* at = static_cast<const uint8_t*>(bytes);

  // The running remainder is added to the stream's first 32 bits; from
  // there four registers take a 64-byte block each step.
  __m128i r0 = _mm_xor_si128(Load(at), _mm_cvtsi32_si128(static_cast<int>(~crc)));
  __m128i r1 = Load(at + 16), r2 = Load(at + 32), r3 = Load(at + 48);
  at += 64;
  count -= 64;
  const __m128i by_512 = Multipliers(kBy512[0], kBy512[1]);
  for (; count >= 64; at += 64, count -= 64) {
    r0 = Fold(r0, by_512, Load(at));
    r1 = Fold(r1, by_512, Load(at + 16));
    r2 = Fold(r2, by_512, Load(at + 32));
    r3 = Fold(r3, by_512, Load(at + 48));
  }

  // Then the four into one, and the rest 16 bytes at a time.
  const __m128i by_128 = Multipliers(kBy128[0], kBy128[1]);
  r0 = Fold(r0, by_128, r1);
  r0 = Fold(r0, by_128, r2);
  r0 = Fold(r0, by_128, r3);
  for (; count >= 16; at += 16, count -= 16) r0 = Fold(r0, by_128, Load(at));

  // 128 bits H x^64 + L times x^32 (the CRC's own 32 zeros) to 96 bits,
  // bit k at x^(95-k): H times x^96 mod P beside L.
  const __m128i r96 = _mm_xor_si128(_mm_clmulepi64_si128(r0, by_128, 0x10), _mm_srli_si128(r0, 8));
  // 96 bits to 64: the top 32 bits times x^64 mod P beside the other 64.
  const __m128i low32 = _mm_cvtsi32_si128(-1);
  const __m128i by_64 = Multipliers(kBy64, 0);
  const __m128i r64 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(r96, low32), by_64, 0x00),
                                    _mm_srli_si128(r96, 4));
  // 64 bits to the 32 of the remainder, in bits 32..63.
  const __m128i barrett = Multipliers(crc32::kPolynomial33, kBarrettQuotient);
  const __m128i quotient =
      _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(r64, low32), barrett, 0x10), low32);
  const __m128i remainder = _mm_xor_si128(_mm_clmulepi64_si128(quotient, barrett, 0x00), r64);
  const auto folded = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(remainder, 4)));
  return Crc32UpdateTable(~folded, at, count);
}

bool FoldingAvailable() {
  return __builtin_cpu_supports("pclmul");
}

#undef VORN_CRC32_TARGET

#endif  // VORN_CRC32_FOLDING

}  // namespace

uint32_t Crc32UpdateTable(uint32_t crc, const void* bytes, std::size_t count) {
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

std::vector<Crc32Kernel> Crc32Kernels() {
  std::vector<Crc32Kernel> kernels{{"table", Crc32UpdateTable}};
#ifdef VORN_CRC32_FOLDING
  if (FoldingAvailable()) kernels.push_back({"pclmul", Crc32UpdateFolding});
#endif
  return kernels;
}

uint32_t Crc32Update(uint32_t crc, const void* bytes, std::size_t count) {
  static const Crc32Function fastest = Crc32Kernels().back().function;
  return fastest(crc, bytes, count);
}

uint32_t Crc32Zeros(uint32_t crc, uint64_t count) {
  // x^(8 * 2^i) mod P, each the square of the one before.
  static const std::array<uint32_t, 64> powers = [] {
    std::array<uint32_t, 64> p{};
    p[0] = crc32::XPowerModP(8);
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = MultiplyModP(p[i - 1], p[i - 1]);
    return p;
  }();
  // A zero byte multiplies the running remainder by x^8.
  uint32_t remainder = ~crc;
  for (std::size_t i = 0; count != 0; ++i, count >>= 1)
    if (count & 1) remainder = MultiplyModP(remainder, powers[i]);
  return ~remainder;
}

}  // namespace vorn
