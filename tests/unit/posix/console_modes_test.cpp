// The keyboard terminal's modes on a pseudo-terminal: raw modes that keep
// Ctrl-C a key but let the suspend character stop vorn, and the modes
// through a stop and a continue.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "vorn/console/posix/terminal_stop.h"
#include "vorn/console/terminal_restore.h"

namespace vorn {
namespace {

// What the checks look at of a terminal's modes.
struct Modes {
  bool canonical, echo, signals;
  cc_t intr, quit, susp;
  bool operator==(const Modes&) const = default;
};

Modes ModesOf(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  return {(t.c_lflag & ICANON) != 0,
          (t.c_lflag & ECHO) != 0,
          (t.c_lflag & ISIG) != 0,
          t.c_cc[VINTR],
          t.c_cc[VQUIT],
          t.c_cc[VSUSP]};
}

std::string Text(const Modes& m) {
  char text[96];
  std::snprintf(text, sizeof text, "icanon %d echo %d isig %d intr %d quit %d susp %d", m.canonical,
                m.echo, m.signals, m.intr, m.quit, m.susp);
  return text;
}

int failures = 0;

void Expect(const char* when, const Modes& seen, const Modes& wanted) {
  if (seen == wanted) return;
  std::fprintf(stderr, "%s: %s, wanted %s\n", when, Text(seen).c_str(), Text(wanted).c_str());
  ++failures;
}

// A pseudo-terminal made the controlling terminal of this process, in a
// session of its own, so that this process is its foreground job: its
// slave's descriptor, and the master's in `master`.
int ControllingTerminal(int& master) {
  master = posix_openpt(O_RDWR | O_NOCTTY);
  if (setsid() < 0 || master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  return open(ptsname(master), O_RDWR);
}

// Runs in a process of its own; its exit code is the number of failed checks.
void CheckModesThroughAStop() {
  int master = -1;
  int fd = ControllingTerminal(master);
  if (fd < 0) {
    std::perror("pseudo-terminal");
    std::exit(100);
  }
  const Modes found = ModesOf(fd);
  const Modes raw{false, false, true, _POSIX_VDISABLE, _POSIX_VDISABLE, found.susp};
  const Modes line{true, true, found.signals, found.intr, found.quit, found.susp};
  SaveTerminalModes(fd);
  EnterRawModes();
  Expect("raw", ModesOf(fd), raw);
  RestoreTerminalForStop();
  Expect("stopped from raw", ModesOf(fd), found);
  ResumeTerminalModes();
  Expect("continued", ModesOf(fd), raw);
  EnterLineModes();
  RestoreTerminalForStop();
  Expect("stopped from a typed line", ModesOf(fd), found);
  ResumeTerminalModes();
  Expect("continued at a typed line", ModesOf(fd), line);
  RestoreTerminalNow();
  ResumeTerminalModes();
  Expect("continued after the end", ModesOf(fd), found);
  std::exit(failures);
}

TEST(TerminalModes, SetAgainWhenContinuedAfterAStop) {
  EXPECT_EXIT(CheckModesThroughAStop(), ::testing::ExitedWithCode(0), "");
}

// In raw modes Ctrl-C arrives as the byte 3 and raises nothing, while the
// suspend character is not read but raises SIGTSTP for the foreground job.
void CheckKeysInRawModes() {
  int master = -1;
  int fd = ControllingTerminal(master);
  if (fd < 0) {
    std::perror("pseudo-terminal");
    std::exit(100);
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTSTP);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  SaveTerminalModes(fd);
  EnterRawModes();
  termios modes{};
  tcgetattr(fd, &modes);
  // The suspend character empties the input queue as it raises SIGTSTP, so
  // Ctrl-C is typed and read first.
  const char keys[] = {3, static_cast<char>(modes.c_cc[VSUSP]), 'x'};
  char read_back[8];
  if (write(master, keys, 1) != 1 || read(fd, read_back, sizeof read_back) != 1 ||
      read_back[0] != 3) {
    std::fprintf(stderr, "Ctrl-C was not read as the byte 3\n");
    std::exit(102);
  }
  if (write(master, keys + 1, 2) != 2 || read(fd, read_back, sizeof read_back) != 1 ||
      read_back[0] != 'x') {
    std::fprintf(stderr, "the suspend character was read as a key\n");
    std::exit(103);
  }
  timespec limit{5, 0};
  siginfo_t info{};
  if (sigtimedwait(&signals, &info, &limit) != SIGTSTP) {
    std::fprintf(stderr, "the suspend character raised no SIGTSTP\n");
    std::exit(104);
  }
  sigset_t pending;
  sigpending(&pending);
  if (sigismember(&pending, SIGINT)) {
    std::fprintf(stderr, "Ctrl-C raised SIGINT\n");
    std::exit(105);
  }
  RestoreTerminalNow();
  std::exit(0);
}

TEST(TerminalModes, CtrlCIsAKeyAndTheSuspendCharacterStops) {
  EXPECT_EXIT(CheckKeysInRawModes(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vorn
