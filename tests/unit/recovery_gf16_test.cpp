// GF(2^16): the tables' arithmetic held to a shift-and-reduce multiply, the
// input slices' constants, and every multiply-add this processor runs held
// to the portable one on seeded random regions of every misalignment.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "vorn/recovery/gf16.h"

namespace vorn::gf16 {
namespace {

// Carry-less multiply, reduced by the generator one bit at a time.
uint16_t ShiftMultiply(uint16_t a, uint16_t b) {
  uint32_t product = 0;
  for (int bit = 0; bit < 16; ++bit)
    if (b & (1u << bit)) product ^= uint32_t{a} << bit;
  for (int bit = 31; bit >= 16; --bit)
    if (product & (1u << bit)) product ^= kGenerator << (bit - 16);
  return static_cast<uint16_t>(product);
}

TEST(Gf16Field, MultiplyAgreesWithShiftAndReduce) {
  std::mt19937 random(16);
  std::vector<std::pair<uint16_t, uint16_t>> pairs = {
      {0, 0}, {0, 1}, {1, 0}, {1, 1}, {0xFFFF, 0xFFFF}, {0x8000, 2}, {0x8000, 0x8000}};
  for (int n = 0; n < 200000; ++n)
    pairs.emplace_back(static_cast<uint16_t>(random()), static_cast<uint16_t>(random()));
  for (auto [a, b] : pairs) ASSERT_EQ(Multiply(a, b), ShiftMultiply(a, b)) << a << " * " << b;
}

TEST(Gf16Field, EveryNonZeroElementTimesItsInverseIsOne) {
  for (uint32_t a = 1; a <= 0xFFFF; ++a)
    ASSERT_EQ(ShiftMultiply(static_cast<uint16_t>(a), Inverse(static_cast<uint16_t>(a))), 1) << a;
}

TEST(Gf16Field, PowerIsRepeatedMultiply) {
  for (uint16_t a :
       {uint16_t{0}, uint16_t{1}, uint16_t{2}, uint16_t{3}, uint16_t{0x1234}, uint16_t{0xFFFF}}) {
    uint16_t repeated = 1;
    for (uint64_t n = 0; n < 70000; ++n) {
      ASSERT_EQ(Power(a, n), repeated) << a << " ^ " << n;
      repeated = ShiftMultiply(repeated, a);
    }
    // The group's order wraps a large exponent round.
    EXPECT_EQ(Power(a, 5 * uint64_t{kOrder} + 7), Power(a, 7)) << a;
  }
  for (uint32_t n = 0; n < 70000; ++n) ASSERT_EQ(Exp2(n), Power(2, n)) << n;
}

TEST(Gf16Field, InputConstantsArePowersOfTwoPrimeTo65535) {
  // The logarithm of each element to the base 2, by repeated doubling.
  std::vector<uint32_t> log(65536, 0);
  uint16_t x = 1;
  for (uint32_t n = 0; n < kOrder; ++n, x = ShiftMultiply(x, 2)) log[x] = n;
  const uint32_t first[] = {1, 2, 4, 7, 8, 11, 13, 14, 16};
  for (uint32_t index = 0; index < std::size(first); ++index)
    EXPECT_EQ(log[InputConstant(index)], first[index]) << index;
  // 65535 = 3 * 5 * 17 * 257 has 32768 integers prime to it below it: every
  // index up to there has one, each later than the last.
  uint32_t last = 0;
  for (uint32_t index = 0; index < 32768; ++index) {
    const uint32_t power = log[InputConstant(index)];
    ASSERT_EQ(std::gcd(power, kOrder), 1u) << index;
    ASSERT_GT(power, last) << index;
    last = power;
  }
}

// ---------------------------------------------------------------- the kernels

TEST(Gf16Kernels, ThePortableOneComesFirstAndTheBestLast) {
  const std::vector<Kernel> kernels = AvailableKernels();
  ASSERT_FALSE(kernels.empty());
  EXPECT_STREQ(kernels.front().name, "portable");
  EXPECT_EQ(BestKernel().function, kernels.back().function);
  std::set<std::string> names;
  for (const Kernel& kernel : kernels) EXPECT_TRUE(names.insert(kernel.name).second) << kernel.name;
}

TEST(Gf16Kernels, PortableMultiplyAddIsWordByWord) {
  std::mt19937 random(1);
  std::vector<uint8_t> src(2 * 1001), dst(src.size() + 1);
  for (uint8_t& b : src) b = static_cast<uint8_t>(random());
  for (uint8_t& b : dst) b = static_cast<uint8_t>(random());
  const std::vector<uint8_t> before = dst;
  const uint16_t c = 0xBEEF;
  MultiplyAddPortable(c, src.data(), dst.data(), src.size());
  for (std::size_t k = 0; k < src.size(); k += 2) {
    const uint16_t word = static_cast<uint16_t>(src[k] | src[k + 1] << 8);
    const uint16_t was = static_cast<uint16_t>(before[k] | before[k + 1] << 8);
    const uint16_t now = static_cast<uint16_t>(dst[k] | dst[k + 1] << 8);
    ASSERT_EQ(now, was ^ ShiftMultiply(c, word)) << "word " << k / 2;
  }
  EXPECT_EQ(dst.back(), before.back());
}

// Random bytes with runs of zero and 0xFFFF words among them (a zero word
// is one the table lookup of the portable kernel passes over).
std::vector<uint8_t> RandomRegion(std::mt19937& random, std::size_t size) {
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  for (std::size_t k = 0; k + 1 < size; k += 2) {
    const unsigned pick = random() % 16;
    if (pick == 0) bytes[k] = bytes[k + 1] = 0;
    if (pick == 1) bytes[k] = bytes[k + 1] = 0xFF;
  }
  return bytes;
}

// Runs `kernel` and the portable kernel on the same bytes, `bytes` long, at
// offsets src_shift and dst_shift from a 64-byte boundary, and expects the
// same destination, the guard bytes around it untouched.
void ExpectSameAsPortable(const Kernel& kernel, uint16_t c, std::size_t bytes,
                          std::size_t src_shift, std::size_t dst_shift, std::mt19937& random) {
  constexpr std::size_t kGuard = 128;
  const std::vector<uint8_t> src_bytes = RandomRegion(random, bytes);
  const std::vector<uint8_t> start = RandomRegion(random, bytes + 2 * kGuard);
  // Over-allocated, and the regions placed at the asked offset from a 64-byte boundary.
  std::vector<uint8_t> src_store(bytes + 128), got_store(start.size() + 128);
  auto at = [](std::vector<uint8_t>& store, std::size_t shift) {
    const auto address = reinterpret_cast<uintptr_t>(store.data());
    return store.data() + ((64 - address % 64) % 64) + shift;
  };
  uint8_t* src = at(src_store, src_shift);
  uint8_t* got = at(got_store, dst_shift);
  std::copy(src_bytes.begin(), src_bytes.end(), src);
  std::copy(start.begin(), start.end(), got);
  std::vector<uint8_t> want = start;
  MultiplyAddPortable(c, src, want.data() + kGuard, bytes);
  kernel.function(c, src, got + kGuard, bytes);
  const std::vector<uint8_t> result(got, got + start.size());
  ASSERT_TRUE(std::equal(src_bytes.begin(), src_bytes.end(), src)) << "the source changed";
  for (std::size_t k = 0; k < result.size(); ++k)
    ASSERT_EQ(result[k], want[k]) << kernel.name << ", c " << c << ", " << bytes << " bytes, src +"
                                  << src_shift << ", dst +" << dst_shift << ": byte "
                                  << static_cast<long>(k) - static_cast<long>(kGuard);
}

TEST(Gf16Kernels, EveryKernelMatchesThePortableOne) {
  struct Case {
    std::size_t bytes;
    const char* what;
  };
  const Case cases[] = {
      {0, "nothing"},
      {2, "one word"},
      {30, "shorter than any step"},
      {62, "a word short of 64 bytes"},
      {64, "one step of 64 bytes"},
      {126, "a word short of 128 bytes"},
      {2 * 97, "an odd count of words past a step"},
      {2 * 2047, "a few KiB, an odd count of words"},
      {2 * 150001, "a few hundred KiB, an odd count of words"},
      {2 * 50 + 1, "a stray byte after the last word, left alone"},
  };
  std::mt19937 random(30);
  for (const Kernel& kernel : AvailableKernels()) {
    SCOPED_TRACE(kernel.name);
    const uint16_t constants[] = {0, 1, 0xFFFF, static_cast<uint16_t>(random() | 1),
                                  static_cast<uint16_t>(random())};
    for (const Case& one : cases) {
      SCOPED_TRACE(one.what);
      for (uint16_t c : constants) {
        ExpectSameAsPortable(kernel, c, one.bytes, 0, 0, random);
        ExpectSameAsPortable(kernel, c, one.bytes, random() % 64, random() % 64, random);
        if (HasFatalFailure()) return;
      }
    }
    // Every pair of misalignments on a region of an odd count of words
    // longer than two of any kernel's steps.
    for (std::size_t src_shift = 0; src_shift < 64; ++src_shift)
      for (std::size_t dst_shift = 0; dst_shift < 64; ++dst_shift)
        ExpectSameAsPortable(kernel, static_cast<uint16_t>(random()), 2 * 333, src_shift, dst_shift,
                             random);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace vorn::gf16
