// GF(2^16), the field of the recovery code: 16-bit words with the
// generator polynomial x^16 + x^12 + x^3 + x + 1. Addition is XOR; the
// region multiply-add is the hot loop of making and using recovery data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn::gf16 {

constexpr uint32_t kGenerator = 0x1100B;
constexpr uint32_t kOrder = 65535;  // the multiplicative group's

uint16_t Multiply(uint16_t a, uint16_t b);
// The inverse of a non-zero element.
uint16_t Inverse(uint16_t a);
// a to the power n (0 to the power 0 is 1).
uint16_t Power(uint16_t a, uint64_t n);
// 2 to the power n.
uint16_t Exp2(uint32_t n);

// The constant of input slice `index` (from 0): 2 to the power of the
// index's positive integer prime to 65535, in order (1, 2, 4, 7, 8, ...).
uint16_t InputConstant(uint32_t index);

// dst ^= c * src, word by word, over `bytes` bytes (an even count) of
// 16-bit little-endian words. The regions do not overlap; neither need be
// aligned.
using MultiplyAddFunction = void (*)(uint16_t c, const uint8_t* src, uint8_t* dst,
                                     std::size_t bytes);

// The plain, table-driven multiply-add every other one is held to.
void MultiplyAddPortable(uint16_t c, const uint8_t* src, uint8_t* dst, std::size_t bytes);

struct Kernel {
  const char* name;
  MultiplyAddFunction function;
};
// Every multiply-add this processor can run, the portable one first and the
// fastest last.
std::vector<Kernel> AvailableKernels();
// The fastest of them, chosen once.
const Kernel& BestKernel();

// The fastest multiply-add this processor runs.
inline void MultiplyAdd(uint16_t c, const uint8_t* src, uint8_t* dst, std::size_t bytes) {
  BestKernel().function(c, src, dst, bytes);
}

}  // namespace vorn::gf16
