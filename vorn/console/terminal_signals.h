// The host's interruptions vorn answers: Ctrl-Break, a resized or continued
// terminal, and every signal or console event that ends the process.
#pragma once

#include <functional>
#include <thread>
#include <utility>

namespace vorn {

// Starts answering them. On a POSIX host SIGINT becomes Ctrl-Break (the
// console ends the run at its next write or key read); a resize (SIGWINCH)
// or a continue after a stop asks for a redraw; SIGTSTP leaves the terminal
// as found while stopped; every other signal that ends the process restores
// the terminal first and then ends it as the signal would have. SIGPIPE is
// ignored, so that a pipe whose reader has gone is a failed write (the
// transcript then stops) rather than the end of the process. Signals
// ignored by whoever started vorn stay ignored. On Windows the console's
// control handler does the same for Ctrl-Break (and Ctrl-C while the
// console turns it into a signal) and for a closed console, a log-off or a
// shutdown.
void InstallSignalHandlers();

// Starts `body` on a thread of its own, let go at once (the caller learns
// of its end its own way), that takes none of the signals the run answers:
// they all reach the run's own thread, whose waits they end, as if it were
// the only one. Only a fault of the thread's own (SIGSEGV and the like)
// stays its own. False when no thread can be started.
// The same thread, the caller's to join: one that is not joinable when
// none can be started.
std::thread StartJoinableQuietThread(std::function<void()> body);
inline bool StartQuietThread(std::function<void()> body) {
  std::thread thread = StartJoinableQuietThread(std::move(body));
  if (!thread.joinable()) return false;
  thread.detach();
  return true;
}

// True once a Ctrl-Break has arrived.
bool CtrlBreakArrived();
// True, once, after a Ctrl-Break has arrived.
bool TakeCtrlBreakNotice();

// True, once, when the terminal was resized or vorn continued after a stop
// since the last call.
bool TakeRedrawRequest();

// Ends the process as `sig` would have ended it, after the terminal is
// restored; for an ending signal whose handling was deferred.
[[noreturn]] void EndAsSignal(int sig);

}  // namespace vorn
