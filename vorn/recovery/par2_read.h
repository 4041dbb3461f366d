// Reading a PAR2 2.0 recovery set back from its files: the packets found
// anywhere in each file, the critical ones checked by their MD5, giving the
// set's model and where each recovery slice's data lies, never the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vorn/recovery/par2_set.h"

namespace vorn::par2 {

// A recovery slice as a file of the set holds it.
struct FoundSlice {
  uint32_t exponent = 0;
  std::size_t file = 0;  // among the paths read
  int64_t offset = 0;    // of its data in that file
};

struct ReadSet {
  // True when the critical packets of some file describe the whole set:
  // the main packet, and a description and slice checksums of each file.
  bool described = false;
  RecoverySet set;  // its files in the main packet's order of file IDs
  Md5Digest set_id{};
  // The recovery slices found, one per exponent, in the order found.
  std::vector<FoundSlice> slices;
  // One per path: the file could be read and every packet in it parsed.
  std::vector<bool> parsed;
};

// Reads the packets of each file. A file that cannot be opened, holds a
// packet that does not parse (a length past its end, a critical packet
// whose MD5 differs, a recovery slice not of the slice size) or no packet
// at all is not parsed, and none of its slices is used; the critical
// packets come from the files that are.
ReadSet ReadRecoveryFiles(const std::vector<std::string>& paths);

}  // namespace vorn::par2
