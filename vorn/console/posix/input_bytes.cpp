// Standard input as one shared byte stream on a POSIX host (see input_bytes.h).
#include "vorn/console/input_bytes.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "vorn/console/console.h"
#include "vorn/console/posix/wait_readable.h"

namespace vorn {
namespace {

constexpr std::size_t kChunk = 4096;
unsigned char buffer[kChunk];
std::size_t head = 0;
std::size_t tail = 0;
bool at_end = false;
bool read_failed = false;

// Reads what is there into the empty buffer; blocks when nothing is.
void Fill() {
  head = tail = 0;
  for (;;) {
    // A Ctrl-Break ends the wait, so that the console can act on it even
    // while no key arrives.
    if (!WaitReadable(0, -1) && CtrlBreakPending()) return;
    ssize_t n = read(0, buffer, kChunk);
    if (n > 0) {
      tail = static_cast<std::size_t>(n);
      return;
    }
    // Other interruptions only restart the read.
    if (n < 0 && errno == EINTR) {
      if (CtrlBreakPending()) return;
      continue;
    }
    at_end = true;  // end of input, a closed descriptor or a read error
    read_failed = n < 0;
    return;
  }
}

}  // namespace

bool WaitReadable(int fd, int timeout_ms) {
  sigset_t interrupt, outside;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_BLOCK, &interrupt, &outside);
  int r = 0;
  if (!CtrlBreakPending()) {
    pollfd p{fd, POLLIN, 0};
    timespec limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    r = ppoll(&p, 1, timeout_ms < 0 ? nullptr : &limit, &outside);
  }
  sigprocmask(SIG_SETMASK, &outside, nullptr);
  return r > 0;
}

bool StdinByteReady() {
  if (head < tail) return true;
  if (at_end) return false;
  pollfd p{0, POLLIN, 0};
  int r = poll(&p, 1, 0);
  if (r < 0) return false;
  if (r == 0) return false;
  if (p.revents & POLLNVAL) {
    at_end = true;
    return false;
  }
  Fill();
  return head < tail;
}

int StdinPeekByte() {
  if (head == tail && !at_end) Fill();
  if (head == tail) return -1;
  return buffer[head];
}

int StdinGetByte() {
  int c = StdinPeekByte();
  if (c >= 0) ++head;
  return c;
}

bool StdinAtEnd() {
  return head == tail && at_end;
}

bool StdinReadFailed() {
  return read_failed;
}

}  // namespace vorn
