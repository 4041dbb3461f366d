// The vectorised multiply-adds of GF(2^16) on x86-64, each built for its
// own instruction set (a target attribute per function, no global flag) and
// offered only when the processor running the program has it.
//
// Every kernel works on the words as they lie (low byte, high byte): it
// loads two vectors of words, takes their low bytes into one vector and
// their high bytes into another, multiplies, and interleaves the product's
// low and high bytes back in the same order. Two ways of multiplying:
//  - shuffles: c * w is the XOR of c times each of w's four nibbles, and
//    the product of a nibble takes one of 16 values, so eight 16-byte
//    tables (the low and the high byte of the product, for each nibble)
//    looked up by PSHUFB give it;
//  - GF2P8AFFINEQB: multiplication by c is a linear map of the word's 16
//    bits, a 16 x 16 bit matrix, applied as its four 8 x 8 blocks (the low
//    and high bytes of the product, from the low and high bytes of w).
// The words before dst's first boundary of a vector's width, and a tail
// shorter than a kernel's step, are done by the portable code, or, on
// AVX-512, by the same step with masked loads and stores.
#include "vorn/recovery/gf16_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>
#endif

namespace vorn::gf16 {

#if defined(__x86_64__)
namespace {

// c times each bit of a word: of[k] = c * 2^k. The product of c and a
// word is the XOR of those of the word's set bits.
struct BitProducts {
  uint16_t of[16];
  explicit BitProducts(uint16_t c) {
    uint32_t x = c;
    for (int k = 0; k < 16; ++k) {
      of[k] = static_cast<uint16_t>(x);
      x <<= 1;
      if (x & 0x10000) x ^= kGenerator;
    }
  }
};

// The shuffle tables of c: low[j][n] and high[j][n] are the low and high
// bytes of c * (n << 4j), the product of nibble j of a word being n.
struct NibbleTables {
  alignas(16) uint8_t low[4][16];
  alignas(16) uint8_t high[4][16];
  explicit NibbleTables(uint16_t c) {
    const BitProducts bits(c);
    for (int j = 0; j < 4; ++j) {
      uint16_t product[16];
      product[0] = 0;
      for (unsigned n = 1; n < 16; ++n)
        product[n] = product[n & (n - 1)] ^ bits.of[4 * j + std::countr_zero(n)];
      for (int n = 0; n < 16; ++n) {
        low[j][n] = static_cast<uint8_t>(product[n]);
        high[j][n] = static_cast<uint8_t>(product[n] >> 8);
      }
    }
  }
};

// Multiplication by c as GF2P8AFFINEQB's four 8 x 8 bit matrices: the row
// that gives bit i of the result is byte 7 - i of the matrix, and its bit k
// says whether bit k of the input byte counts. `low_from_high` gives the
// product's low byte from the word's high byte, and so on.
struct AffineMatrices {
  long long low_from_low, low_from_high, high_from_low, high_from_high;
  explicit AffineMatrices(uint16_t c) {
    const BitProducts bits(c);
    auto matrix = [&bits](int input, int output) {
      uint64_t m = 0;
      for (int i = 0; i < 8; ++i) {
        uint64_t row = 0;
        for (int k = 0; k < 8; ++k) row |= uint64_t{(bits.of[input + k] >> (output + i)) & 1u} << k;
        m |= row << (8 * (7 - i));
      }
      return static_cast<long long>(m);
    };
    low_from_low = matrix(0, 0);
    low_from_high = matrix(8, 0);
    high_from_low = matrix(0, 8);
    high_from_high = matrix(8, 8);
  }
};

// The bytes from dst to its next multiple of `alignment`, at most `bytes`:
// a kernel does them first, so that its loads and stores of dst never
// straddle two cache lines. None when dst is odd (no word starts there).
std::size_t HeadBytes(const uint8_t* dst, std::size_t alignment, std::size_t bytes) {
  const auto address = reinterpret_cast<uintptr_t>(dst);
  if (address & 1) return 0;
  return std::min(bytes, (alignment - address % alignment) % alignment);
}

// ---------------------------------------------------------------- SSSE3, 32 bytes a step

__attribute__((target("ssse3"))) void MultiplyAddSsse3(uint16_t c, const uint8_t* src, uint8_t* dst,
                                                       std::size_t bytes) {
  if (c == 0) return;
  const NibbleTables t(c);
  __m128i low[4], high[4];
  for (int j = 0; j < 4; ++j) {
    low[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(t.low[j]));
    high[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(t.high[j]));
  }
  const __m128i byte = _mm_set1_epi16(0x00FF);
  const __m128i nibble = _mm_set1_epi8(0x0F);
  std::size_t k = HeadBytes(dst, 16, bytes);
  MultiplyAddPortable(c, src, dst, k);
  for (; k + 32 <= bytes; k += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k + 16));
    const __m128i lo = _mm_packus_epi16(_mm_and_si128(a, byte), _mm_and_si128(b, byte));
    const __m128i hi = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
    const __m128i n[4] = {_mm_and_si128(lo, nibble), _mm_and_si128(_mm_srli_epi16(lo, 4), nibble),
                          _mm_and_si128(hi, nibble), _mm_and_si128(_mm_srli_epi16(hi, 4), nibble)};
    __m128i pl = _mm_shuffle_epi8(low[0], n[0]);
    __m128i ph = _mm_shuffle_epi8(high[0], n[0]);
    for (int j = 1; j < 4; ++j) {
      pl = _mm_xor_si128(pl, _mm_shuffle_epi8(low[j], n[j]));
      ph = _mm_xor_si128(ph, _mm_shuffle_epi8(high[j], n[j]));
    }
    __m128i* d = reinterpret_cast<__m128i*>(dst + k);
    _mm_storeu_si128(d, _mm_xor_si128(_mm_loadu_si128(d), _mm_unpacklo_epi8(pl, ph)));
    _mm_storeu_si128(d + 1, _mm_xor_si128(_mm_loadu_si128(d + 1), _mm_unpackhi_epi8(pl, ph)));
  }
  MultiplyAddPortable(c, src + k, dst + k, bytes - k);
}

// ---------------------------------------------------------------- AVX2, 64 bytes a step
//
// PACKUSWB and PUNPCKLBW work within each 128-bit lane: the low bytes of a
// lane of `a` and of the same lane of `b` share a lane of `lo`, and the
// unpacking puts each back where it came from.

__attribute__((target("avx2"))) inline void SplitBytes256(__m256i a, __m256i b, __m256i& lo,
                                                          __m256i& hi) {
  const __m256i byte = _mm256_set1_epi16(0x00FF);
  lo = _mm256_packus_epi16(_mm256_and_si256(a, byte), _mm256_and_si256(b, byte));
  hi = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
}

__attribute__((target("avx2"))) inline void AddProducts256(__m256i pl, __m256i ph, uint8_t* dst) {
  __m256i* d = reinterpret_cast<__m256i*>(dst);
  _mm256_storeu_si256(d, _mm256_xor_si256(_mm256_loadu_si256(d), _mm256_unpacklo_epi8(pl, ph)));
  _mm256_storeu_si256(d + 1,
                      _mm256_xor_si256(_mm256_loadu_si256(d + 1), _mm256_unpackhi_epi8(pl, ph)));
}

__attribute__((target("avx2"))) void MultiplyAddAvx2(uint16_t c, const uint8_t* src, uint8_t* dst,
                                                     std::size_t bytes) {
  if (c == 0) return;
  const NibbleTables t(c);
  __m256i low[4], high[4];
  for (int j = 0; j < 4; ++j) {
    low[j] =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.low[j])));
    high[j] =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.high[j])));
  }
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  std::size_t k = HeadBytes(dst, 32, bytes);
  MultiplyAddPortable(c, src, dst, k);
  for (; k + 64 <= bytes; k += 64) {
    __m256i lo, hi;
    SplitBytes256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + k)),
                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + k + 32)), lo, hi);
    const __m256i n[4] = {
        _mm256_and_si256(lo, nibble), _mm256_and_si256(_mm256_srli_epi16(lo, 4), nibble),
        _mm256_and_si256(hi, nibble), _mm256_and_si256(_mm256_srli_epi16(hi, 4), nibble)};
    __m256i pl = _mm256_shuffle_epi8(low[0], n[0]);
    __m256i ph = _mm256_shuffle_epi8(high[0], n[0]);
    for (int j = 1; j < 4; ++j) {
      pl = _mm256_xor_si256(pl, _mm256_shuffle_epi8(low[j], n[j]));
      ph = _mm256_xor_si256(ph, _mm256_shuffle_epi8(high[j], n[j]));
    }
    AddProducts256(pl, ph, dst + k);
  }
  MultiplyAddPortable(c, src + k, dst + k, bytes - k);
}

__attribute__((target("avx2,gfni"))) void MultiplyAddGfniAvx2(uint16_t c, const uint8_t* src,
                                                              uint8_t* dst, std::size_t bytes) {
  if (c == 0) return;
  const AffineMatrices m(c);
  const __m256i low_from_low = _mm256_set1_epi64x(m.low_from_low);
  const __m256i low_from_high = _mm256_set1_epi64x(m.low_from_high);
  const __m256i high_from_low = _mm256_set1_epi64x(m.high_from_low);
  const __m256i high_from_high = _mm256_set1_epi64x(m.high_from_high);
  std::size_t k = HeadBytes(dst, 32, bytes);
  MultiplyAddPortable(c, src, dst, k);
  for (; k + 64 <= bytes; k += 64) {
    __m256i lo, hi;
    SplitBytes256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + k)),
                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + k + 32)), lo, hi);
    const __m256i pl = _mm256_xor_si256(_mm256_gf2p8affine_epi64_epi8(lo, low_from_low, 0),
                                        _mm256_gf2p8affine_epi64_epi8(hi, low_from_high, 0));
    const __m256i ph = _mm256_xor_si256(_mm256_gf2p8affine_epi64_epi8(lo, high_from_low, 0),
                                        _mm256_gf2p8affine_epi64_epi8(hi, high_from_high, 0));
    AddProducts256(pl, ph, dst + k);
  }
  MultiplyAddPortable(c, src + k, dst + k, bytes - k);
}

// ---------------------------------------------------------------- AVX-512BW, 128 bytes a step
//
// The last step, shorter than 128 bytes, loads and stores under a mask of
// the bytes that are there (a masked-off byte is neither read nor written).

struct Masks512 {
  __mmask64 a, b;
};

inline Masks512 StepMasks(std::size_t left) {
  left &= ~std::size_t{1};  // whole words only
  if (left >= 128) return {~__mmask64{0}, ~__mmask64{0}};
  if (left >= 64) return {~__mmask64{0}, (__mmask64{1} << (left - 64)) - 1};
  return {(__mmask64{1} << left) - 1, 0};
}

__attribute__((target("avx512bw"))) inline void SplitBytes512(const uint8_t* src, Masks512 mask,
                                                              __m512i& lo, __m512i& hi) {
  const __m512i a = _mm512_maskz_loadu_epi8(mask.a, src);
  const __m512i b = _mm512_maskz_loadu_epi8(mask.b, src + 64);
  const __m512i byte = _mm512_set1_epi16(0x00FF);
  lo = _mm512_packus_epi16(_mm512_and_si512(a, byte), _mm512_and_si512(b, byte));
  hi = _mm512_packus_epi16(_mm512_srli_epi16(a, 8), _mm512_srli_epi16(b, 8));
}

__attribute__((target("avx512bw"))) inline void AddProducts512(__m512i pl, __m512i ph,
                                                               Masks512 mask, uint8_t* dst) {
  const __m512i da = _mm512_maskz_loadu_epi8(mask.a, dst);
  const __m512i db = _mm512_maskz_loadu_epi8(mask.b, dst + 64);
  _mm512_mask_storeu_epi8(dst, mask.a, _mm512_xor_si512(da, _mm512_unpacklo_epi8(pl, ph)));
  _mm512_mask_storeu_epi8(dst + 64, mask.b, _mm512_xor_si512(db, _mm512_unpackhi_epi8(pl, ph)));
}

struct Shuffles512 {
  __m512i low[4], high[4], nibble;
};

__attribute__((target("avx512bw"))) inline void Step512(const Shuffles512& t, const uint8_t* src,
                                                        uint8_t* dst, Masks512 mask) {
  __m512i lo, hi;
  SplitBytes512(src, mask, lo, hi);
  const __m512i n[4] = {
      _mm512_and_si512(lo, t.nibble), _mm512_and_si512(_mm512_srli_epi16(lo, 4), t.nibble),
      _mm512_and_si512(hi, t.nibble), _mm512_and_si512(_mm512_srli_epi16(hi, 4), t.nibble)};
  __m512i pl = _mm512_shuffle_epi8(t.low[0], n[0]);
  __m512i ph = _mm512_shuffle_epi8(t.high[0], n[0]);
  for (int j = 1; j < 4; ++j) {
    pl = _mm512_xor_si512(pl, _mm512_shuffle_epi8(t.low[j], n[j]));
    ph = _mm512_xor_si512(ph, _mm512_shuffle_epi8(t.high[j], n[j]));
  }
  AddProducts512(pl, ph, mask, dst);
}

__attribute__((target("avx512bw"))) void MultiplyAddAvx512(uint16_t c, const uint8_t* src,
                                                           uint8_t* dst, std::size_t bytes) {
  if (c == 0) return;
  const NibbleTables tables(c);
  Shuffles512 t;
  // Each table four times over, a copy for each 128-bit lane, loaded whole
  // (GCC 12 takes a broadcast's undefined upper part for an uninitialised use).
  uint8_t low[4][64], high[4][64];
  for (int j = 0; j < 4; ++j)
    for (int lane = 0; lane < 4; ++lane) {
      std::memcpy(low[j] + 16 * lane, tables.low[j], 16);
      std::memcpy(high[j] + 16 * lane, tables.high[j], 16);
    }
  for (int j = 0; j < 4; ++j) {
    t.low[j] = _mm512_loadu_si512(low[j]);
    t.high[j] = _mm512_loadu_si512(high[j]);
  }
  t.nibble = _mm512_set1_epi8(0x0F);
  const Masks512 whole = StepMasks(128);
  std::size_t k = HeadBytes(dst, 64, bytes);
  if (k != 0) Step512(t, src, dst, StepMasks(k));
  for (; k + 128 <= bytes; k += 128) Step512(t, src + k, dst + k, whole);
  if (k + 1 < bytes) Step512(t, src + k, dst + k, StepMasks(bytes - k));
}

struct Affine512 {
  __m512i low_from_low, low_from_high, high_from_low, high_from_high;
};

__attribute__((target("avx512bw,gfni"))) inline void StepGfni512(const Affine512& m,
                                                                 const uint8_t* src, uint8_t* dst,
                                                                 Masks512 mask) {
  __m512i lo, hi;
  SplitBytes512(src, mask, lo, hi);
  const __m512i pl = _mm512_xor_si512(_mm512_gf2p8affine_epi64_epi8(lo, m.low_from_low, 0),
                                      _mm512_gf2p8affine_epi64_epi8(hi, m.low_from_high, 0));
  const __m512i ph = _mm512_xor_si512(_mm512_gf2p8affine_epi64_epi8(lo, m.high_from_low, 0),
                                      _mm512_gf2p8affine_epi64_epi8(hi, m.high_from_high, 0));
  AddProducts512(pl, ph, mask, dst);
}

__attribute__((target("avx512bw,gfni"))) void MultiplyAddGfniAvx512(uint16_t c, const uint8_t* src,
                                                                    uint8_t* dst,
                                                                    std::size_t bytes) {
  if (c == 0) return;
  const AffineMatrices matrices(c);
  const Affine512 m{
      _mm512_set1_epi64(matrices.low_from_low), _mm512_set1_epi64(matrices.low_from_high),
      _mm512_set1_epi64(matrices.high_from_low), _mm512_set1_epi64(matrices.high_from_high)};
  const Masks512 whole = StepMasks(128);
  std::size_t k = HeadBytes(dst, 64, bytes);
  if (k != 0) StepGfni512(m, src, dst, StepMasks(k));
  for (; k + 128 <= bytes; k += 128) StepGfni512(m, src + k, dst + k, whole);
  if (k + 1 < bytes) StepGfni512(m, src + k, dst + k, StepMasks(bytes - k));
}

}  // namespace

void AppendVectorKernels(std::vector<Kernel>& kernels) {
  __builtin_cpu_init();
  const bool ssse3 = __builtin_cpu_supports("ssse3");
  const bool avx2 = ssse3 && __builtin_cpu_supports("avx2");
  const bool avx512 = avx2 && __builtin_cpu_supports("avx512bw");
  const bool gfni = __builtin_cpu_supports("gfni");
  if (ssse3) kernels.push_back({"ssse3", MultiplyAddSsse3});
  if (avx2) kernels.push_back({"avx2", MultiplyAddAvx2});
  if (avx2 && gfni) kernels.push_back({"gfni-avx2", MultiplyAddGfniAvx2});
  if (avx512) kernels.push_back({"avx512bw", MultiplyAddAvx512});
  if (avx512 && gfni) kernels.push_back({"gfni-avx512", MultiplyAddGfniAvx512});
}

#else

void AppendVectorKernels(std::vector<Kernel>&) {}

#endif

}  // namespace vorn::gf16
