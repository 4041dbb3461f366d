// The input source: the input's bytes at their places in the range, as the
// planner and the pieces' first bytes read them.
#include "vorn/run/input_source.h"

#include <algorithm>

#include "vorn/fileio/handles.h"

namespace vorn {

std::size_t InputSource::Read(int64_t offset, uint8_t* buffer, std::size_t count) {
  if (error_ != 0) {
    if (offset >= error_at_) return 0;
    count = std::min(count, static_cast<std::size_t>(error_at_ - offset));
  }
  int16_t error = 0;
  std::size_t got = HandleReadAt(handle_, first_byte_ + offset, buffer, count, error);
  if (error == 0) return got;
  return ReadByBlocks(offset, buffer, count);
}

std::size_t InputSource::ReadByBlocks(int64_t offset, uint8_t* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    std::size_t want = std::min(kBlockSize, count - done);
    int16_t error = 0;
    std::size_t got = HandleReadAt(handle_, first_byte_ + offset + static_cast<int64_t>(done),
                                   buffer + done, want, error);
    if (error != 0) {
      error_ = error;
      error_at_ = offset + static_cast<int64_t>(done);
      return done;
    }
    done += got;
    if (got < want) break;
  }
  return done;
}

}  // namespace vorn
