// Waiting for a descriptor to be readable on a POSIX host, cut short by a
// Ctrl-Break (and, for a key wait, by a screen to draw anew).
#include "vorn/console/posix/wait_readable.h"

#include <poll.h>
#include <signal.h>
#include <time.h>

#include "vorn/console/console.h"
#include "vorn/console/posix/terminal_stop.h"

namespace vorn {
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

}  // namespace vorn
