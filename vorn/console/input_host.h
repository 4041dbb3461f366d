// What a host provides for the shared standard-input byte stream: a look
// that never waits, and a read that does.
#pragma once

#include <cstddef>

namespace vorn {

// How a host's read of standard input ended.
enum class InputRead {
  kBytes,        // bytes were read
  kEnded,        // the input has ended (or is closed)
  kFailed,       // a read failed: the input has ended too
  kInterrupted,  // a Ctrl-Break is pending: nothing was read
};

// True when a read of standard input would not wait; *ended is set when the
// input is known to be gone without reading it.
bool HostInputWaiting(bool* ended);
// Reads up to `size` bytes, waiting for some; *count is how many.
InputRead HostReadInput(unsigned char* buffer, std::size_t size, std::size_t* count);

}  // namespace vorn
