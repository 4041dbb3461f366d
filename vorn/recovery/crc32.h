// CRC-32 as PAR2 (and zip, and Ethernet) define it: the reflected
// polynomial 0xEDB88320, started at and finished with all ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn {

// The CRC of `bytes` continued from the CRC of what came before them (0
// for none), so that Crc32(a + b) == Crc32Update(Crc32Update(0, a), b).
// The fastest way this processor has.
uint32_t Crc32Update(uint32_t crc, const void* bytes, std::size_t count);

// The CRC continued over `count` zero bytes, as a slice padded to its size:
// a product with x^(8 count) modulo the polynomial, in steps of log(count).
uint32_t Crc32Zeros(uint32_t crc, uint64_t count);

// A way of computing Crc32Update, with its contract.
using Crc32Function = uint32_t (*)(uint32_t crc, const void* bytes, std::size_t count);

// The plain CRC by tables (eight bytes a step) that every other way is held
// to; the faster ones take their short tails from it.
uint32_t Crc32UpdateTable(uint32_t crc, const void* bytes, std::size_t count);

struct Crc32Kernel {
  const char* name;
  Crc32Function function;
};
// Every way this processor can run, the table one first and the fastest
// last.
std::vector<Crc32Kernel> Crc32Kernels();

}  // namespace vorn
