// Standard input as one shared byte stream (see input_bytes.h).
#include "vorn/console/input_bytes.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "vorn/console/console.h"

namespace vorn {
namespace {

constexpr std::size_t kChunk = 4096;
unsigned char buffer[kChunk];
std::size_t head = 0;
std::size_t tail = 0;
bool at_end = false;
bool read_failed = false;

// Waits until standard input can be read; false when a Ctrl-Break ends the
// wait. SIGINT stays blocked from the test of the flag until the wait has
// begun, so that one arriving just before the wait cannot leave it waiting
// for a key that never comes.
bool WaitReadable() {
  sigset_t sigint, old;
  sigemptyset(&sigint);
  sigaddset(&sigint, SIGINT);
  sigprocmask(SIG_BLOCK, &sigint, &old);
  int r = 0;
  bool broken = CtrlBreakPending();
  while (!broken) {
    pollfd p{0, POLLIN, 0};
    r = ppoll(&p, 1, nullptr, &old);
    if (r >= 0 || errno != EINTR) break;
    broken = CtrlBreakPending();
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return !broken;
}

// Reads what is there into the empty buffer; blocks when nothing is.
void Fill() {
  head = tail = 0;
  for (;;) {
    if (!WaitReadable()) return;
    ssize_t n = read(0, buffer, kChunk);
    if (n > 0) {
      tail = static_cast<std::size_t>(n);
      return;
    }
    // A Ctrl-Break ends the wait, so that the console can act on it even
    // while no key arrives; other interruptions only restart the read.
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
