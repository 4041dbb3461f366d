// The checksums of one input file of a recovery set, made from the file's
// bytes as they pass, without holding the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vorn/manifest/md5.h"
#include "vorn/recovery/par2_set.h"

namespace vorn::par2 {

// Fed a piece file's bytes in order, then finished once per file; it starts
// again empty after Finish. Made only where Sha256Available said yes (MD5
// comes from the same library).
class InputFileHasher {
 public:
  void Update(const void* bytes, std::size_t count);
  // The file's description as the set needs it: its length, the MD5 of the
  // whole and of its first kFirstBytesHashed bytes, and its slice's MD5 and
  // CRC-32 with the zeros that pad it to `slice_size` (at least the
  // file's length).
  InputFile Finish(std::string name, uint64_t slice_size);

 private:
  Md5 hash_;  // of every byte so far; continued over the padding at the end
  Md5Digest first_bytes_{};
  uint64_t length_ = 0;
  uint32_t crc_ = 0;
};

}  // namespace vorn::par2
