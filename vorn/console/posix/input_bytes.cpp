// Standard input as a POSIX host reads it for the shared byte stream.
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "vorn/console/console.h"
#include "vorn/console/input_host.h"
#include "vorn/console/posix/terminal_stop.h"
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

namespace {

// Waits for fd, the signals of `ending` held off until the wait has begun
// and `ended` asked with them held off.
bool WaitWithSignals(int fd, int timeout_ms, const sigset_t& ending, bool (*ended)()) {
  sigset_t outside;
  sigprocmask(SIG_BLOCK, &ending, &outside);
  int r = 0;
  if (!ended()) {
    pollfd p{fd, POLLIN, 0};
    timespec limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    r = ppoll(&p, 1, timeout_ms < 0 ? nullptr : &limit, &outside);
  }
  sigprocmask(SIG_SETMASK, &outside, nullptr);
  return r > 0;
}

bool BreakOrRedrawPending() {
  return CtrlBreakPending() || RedrawPending();
}

}  // namespace

bool WaitReadable(int fd, int timeout_ms) {
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  return WaitWithSignals(fd, timeout_ms, ending, CtrlBreakPending);
}

bool WaitReadableOrRedraw(int fd) {
  sigset_t ending;
  sigemptyset(&ending);
  for (int sig : {SIGINT, SIGCONT, SIGWINCH}) sigaddset(&ending, sig);
  return WaitWithSignals(fd, -1, ending, BreakOrRedrawPending);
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
