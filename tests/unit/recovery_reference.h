// Plain versions of what the recovery set's writers make, for the tests to
// hold them to: a recovery slice from its files' bytes in memory, and a PAR2
// file's bytes cut into its packets.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/recovery/gf16.h"
#include "vorn/recovery/par2_set.h"

namespace vorn::testing {

// Recovery slice `exponent` of the files' bytes, given in the set's order
// (by file ID): the sum over the files of constant(k)^exponent times the
// file padded with zeros to the slice size.
inline std::string ReferenceRecoverySlice(const std::vector<std::string>& files,
                                          uint64_t slice_size, uint32_t exponent) {
  std::string slice(slice_size, '\0');
  for (std::size_t k = 0; k < files.size(); ++k) {
    std::string padded = files[k];
    padded.resize(slice_size, '\0');
    uint16_t c = gf16::Power(gf16::InputConstant(static_cast<uint32_t>(k)), exponent);
    gf16::MultiplyAddPortable(c, reinterpret_cast<const uint8_t*>(padded.data()),
                              reinterpret_cast<uint8_t*>(slice.data()), slice_size);
  }
  return slice;
}

struct ReadPacket {
  std::size_t offset = 0;  // in the file
  std::string type;        // 16 bytes
  std::string whole;       // header and body
  std::string Body() const { return whole.substr(par2::kHeaderBytes); }
};

// The packets of a PAR2 file, in order; what follows the last whole one
// (or a packet whose length does not fit) ends the list.
inline std::vector<ReadPacket> SplitPackets(const std::string& bytes) {
  std::vector<ReadPacket> packets;
  std::size_t at = 0;
  while (at + par2::kHeaderBytes <= bytes.size() &&
         std::string_view(bytes).substr(at, 8) == par2::kMagic) {
    uint64_t length = 0;
    std::memcpy(&length, bytes.data() + at + 8, 8);
    if (length < par2::kHeaderBytes || length > bytes.size() - at) break;
    packets.push_back({at, bytes.substr(at + 48, 16), bytes.substr(at, length)});
    at += length;
  }
  return packets;
}

}  // namespace vorn::testing
