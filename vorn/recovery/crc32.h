// CRC-32 as PAR2 (and zip, and Ethernet) define it: the reflected
// polynomial 0xEDB88320, started at and finished with all ones.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn {

// The CRC of `bytes` continued from the CRC of what came before them (0
// for none), so that Crc32(a + b) == Crc32Update(Crc32Update(0, a), b).
uint32_t Crc32Update(uint32_t crc, const void* bytes, std::size_t count);

// The CRC continued over `count` zero bytes, as a slice padded to its size.
uint32_t Crc32Zeros(uint32_t crc, uint64_t count);

}  // namespace vorn
