// The signals vorn answers on a POSIX host (see terminal_signals.h).
#include "vorn/console/terminal_signals.h"

#include <signal.h>

#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>
#include <utility>

#include "vorn/base/way_out.h"
#include "vorn/console/console.h"
#include "vorn/console/posix/terminal_stop.h"
#include "vorn/console/terminal_restore.h"

namespace vorn {
namespace {

volatile std::sig_atomic_t ctrl_break_arrived = 0;
volatile std::sig_atomic_t ctrl_break_notice = 0;
volatile std::sig_atomic_t redraw_requested = 0;

// Signals whose default action ends the process. SIGXFSZ is not among them:
// the file layer ignores it so that a full file shows as a short write.
constexpr int kEndingSignals[] = {SIGHUP,  SIGQUIT, SIGTERM, SIGABRT, SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGVTALRM,
                                  SIGPROF, SIGXCPU, SIGSYS,  SIGTRAP};

void Handle(int sig, void (*handler)(int), int flags) {
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  if (now.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

// The faults a thread causes itself, which the kernel gives that thread
// whatever its mask.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

// Delivers `sig` again with its default action, from inside its handler.
void RaiseDefault(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

void OnCtrlBreak(int) {
  ctrl_break_arrived = 1;
  ctrl_break_notice = 1;
  NoteCtrlBreak();
}

void OnRedraw(int) {
  redraw_requested = 1;
}

// Continued after a stop (or a stop vorn could not see, SIGSTOP): the
// terminal gets vorn's modes again, and the run's own thread, woken from a
// key wait by this signal, draws the screen anew.
void OnContinue(int) {
  int saved_errno = errno;
  ResumeTerminalModes();
  redraw_requested = 1;
  errno = saved_errno;
}

void OnEnding(int sig) {
  RunExitCleanup();
  RestoreTerminalNow();
  // A log or a pipe still receives the rows the screen held; when the
  // signal came in the middle of writing them, the writer finishes first.
  if (Console* console = ActiveConsole()) {
    if (console->Output().DeferEnding(sig)) return;
    console->Output().FinishInSignal();
  }
  RaiseDefault(sig);
}

// Stops with the terminal as found; SIGCONT takes it up again.
void OnStop(int sig) {
  int saved_errno = errno;
  RestoreTerminalForStop();
  RaiseDefault(sig);
  // Here vorn has been continued.
  Handle(SIGTSTP, OnStop, SA_RESTART);
  errno = saved_errno;
}

}  // namespace

void InstallSignalHandlers() {
  // No SA_RESTART: a Ctrl-Break ends a wait for a typed line at once.
  Handle(SIGINT, OnCtrlBreak, 0);
  Handle(SIGWINCH, OnRedraw, SA_RESTART);
  Handle(SIGCONT, OnContinue, SA_RESTART);
  Handle(SIGTSTP, OnStop, SA_RESTART);
  for (int sig : kEndingSignals) Handle(sig, OnEnding, SA_RESTART);
  signal(SIGPIPE, SIG_IGN);
}

void EndAsSignal(int sig) {
  RunExitCleanup();
  RestoreTerminalNow();
  RaiseDefault(sig);
  _exit(128 + sig);  // not reached: the signal's default action ends the process
}

bool CtrlBreakArrived() {
  return ctrl_break_arrived != 0;
}

bool TakeCtrlBreakNotice() {
  if (!ctrl_break_notice) return false;
  ctrl_break_notice = 0;
  return true;
}

bool RedrawPending() {
  return redraw_requested != 0;
}

bool TakeRedrawRequest() {
  if (!redraw_requested) return false;
  redraw_requested = 0;
  return true;
}

// A new thread starts with its creator's signal mask, so the creator blocks
// them for the moment of the start.
std::thread StartJoinableQuietThread(std::function<void()> body) {
  sigset_t quiet;
  sigset_t outside;
  sigfillset(&quiet);
  for (int sig : kFaultSignals) sigdelset(&quiet, sig);
  pthread_sigmask(SIG_BLOCK, &quiet, &outside);
  std::thread thread;
  try {
    thread = std::thread(std::move(body));
  } catch (const std::system_error&) {
    // Not joinable: none could start.
  }
  pthread_sigmask(SIG_SETMASK, &outside, nullptr);
  return thread;
}

}  // namespace vorn
