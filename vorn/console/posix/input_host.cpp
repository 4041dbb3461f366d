// Standard input as a POSIX host reads it for the shared byte stream.
#include "vorn/console/input_host.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "vorn/console/console.h"
#include "vorn/console/posix/wait_readable.h"

namespace vorn {

InputRead HostReadInput(unsigned char* buffer, std::size_t size, std::size_t* count) {
  *count = 0;
  for (;;) {
    // A Ctrl-Break ends the wait, so that the console can act on it even
    // while no key arrives.
    if (!WaitReadable(0, -1) && CtrlBreakPending()) return InputRead::kInterrupted;
    ssize_t n = read(0, buffer, size);
    if (n > 0) {
      *count = static_cast<std::size_t>(n);
      return InputRead::kBytes;
    }
    // Other interruptions only restart the read.
    if (n < 0 && errno == EINTR) {
      if (CtrlBreakPending()) return InputRead::kInterrupted;
      continue;
    }
    // The end of the input, a closed descriptor or a read error.
    return n < 0 ? InputRead::kFailed : InputRead::kEnded;
  }
}

bool HostInputWaiting(bool* ended) {
  pollfd p{0, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  if (p.revents & POLLNVAL) {
    *ended = true;
    return false;
  }
  return true;
}

}  // namespace vorn
