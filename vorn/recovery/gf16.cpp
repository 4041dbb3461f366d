// GF(2^16) by logarithm and exponent tables, and the portable multiply-add.
#include "vorn/recovery/gf16.h"

#include <array>
#include <cstring>

#include "vorn/recovery/gf16_kernels.h"

namespace vorn::gf16 {
namespace {

struct Tables {
  std::array<uint16_t, kOrder + 1> log{};
  std::array<uint16_t, 2 * kOrder> exp{};  // twice over: a sum of two logs indexes it
  Tables() {
    uint32_t x = 1;
    for (uint32_t n = 0; n < kOrder; ++n) {
      exp[n] = static_cast<uint16_t>(x);
      exp[n + kOrder] = static_cast<uint16_t>(x);
      log[x] = static_cast<uint16_t>(n);
      x <<= 1;
      // Bit 16 stands for x^16, which the generator replaces by its lower terms: 0x8000 doubled is
      // 0x10000, and becomes 0x100B.
      if (x & 0x10000) x ^= kGenerator;
    }
  }
};

const Tables& T() {
  static const Tables tables;
  return tables;
}

uint32_t Gcd(uint32_t a, uint32_t b) {
  while (b != 0) {
    uint32_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

}  // namespace

uint16_t Multiply(uint16_t a, uint16_t b) {
  // Zero has no logarithm: its entry stays 0, the same as that of 1, so without this test 0 * b
  // would give b.
  if (a == 0 || b == 0) return 0;
  const Tables& t = T();
  return t.exp[t.log[a] + t.log[b]];
}

uint16_t Inverse(uint16_t a) {
  const Tables& t = T();
  return t.exp[(kOrder - t.log[a]) % kOrder];
}

uint16_t Power(uint16_t a, uint64_t n) {
  if (n == 0) return 1;
  if (a == 0) return 0;
  const Tables& t = T();
  // a^65535 is 1 for a non-zero a, so n counts only modulo kOrder; reducing it first keeps the
  // product of the two below 2^32.
  return t.exp[(static_cast<uint64_t>(t.log[a]) * (n % kOrder)) % kOrder];
}

uint16_t Exp2(uint32_t n) {
  return T().exp[n % kOrder];
}

uint16_t InputConstant(uint32_t index) {
  // The positive integers prime to 65535, counted until the index's.
  static const std::vector<uint16_t> logs = [] {
    std::vector<uint16_t> found;
    for (uint32_t n = 1; n < kOrder; ++n)
      if (Gcd(n, kOrder) == 1) found.push_back(static_cast<uint16_t>(n));
    return found;
  }();
  // Index 3 takes the logarithm 7, so its constant is 2^7 = 128. There are 32768 such logarithms,
  // and at() throws for an index beyond them.
  return Exp2(logs.at(index));
}

void MultiplyAddPortable(uint16_t c, const uint8_t* src, uint8_t* dst, std::size_t bytes) {
  if (c == 0) return;
  const Tables& t = T();
  const uint32_t log_c = t.log[c];
  // An odd last byte is left untouched, as no whole word starts there.
  for (std::size_t k = 0; k + 1 < bytes; k += 2) {
    uint16_t word = static_cast<uint16_t>(src[k] | src[k + 1] << 8);
    if (word == 0) continue;
    uint16_t product = t.exp[t.log[word] + log_c];
    dst[k] ^= static_cast<uint8_t>(product);
    dst[k + 1] ^= static_cast<uint8_t>(product >> 8);
  }
}

std::vector<Kernel> AvailableKernels() {
  std::vector<Kernel> kernels{{"portable", MultiplyAddPortable}};
  AppendVectorKernels(kernels);
  return kernels;
}

const Kernel& BestKernel() {
  // Relies on the list's order, fastest last; the portable entry keeps it from being empty.
  static const Kernel best = AvailableKernels().back();
  return best;
}

}  // namespace vorn::gf16
