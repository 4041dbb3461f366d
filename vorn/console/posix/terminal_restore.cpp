// What vorn changes in a terminal, and how to undo it on every way out (POSIX: termios).
#include "vorn/console/terminal_restore.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "vorn/console/posix/terminal_stop.h"

namespace vorn {
namespace {

constexpr std::size_t kResetCapacity = 64;

int modes_fd = -1;
termios found_modes;
termios raw_modes;
termios line_modes;
volatile std::sig_atomic_t modes_changed = 0;

// The modes vorn has set, kept through a stop so that they are set again
// when it is continued.
enum ModesOn : int { kFoundModes, kRawModes, kLineModes };
volatile std::sig_atomic_t modes_on = kFoundModes;

// Two buffers, so that a signal arriving while one is rewritten still
// finds the other whole.
struct ResetBuffer {
  char bytes[kResetCapacity];
  std::size_t len = 0;
};
ResetBuffer reset_buffers[2];
volatile std::sig_atomic_t reset_current = 0;
volatile std::sig_atomic_t reset_fd = -1;

// Ctrl-C and the quit key are keys like any other; the terminal's suspend
// character alone still raises its signal (SIGTSTP), so that it stops vorn
// as it stops every program.
termios RawFrom(termios t) {
  t.c_lflag &= ~(ICANON | ECHO | IEXTEN);
  t.c_lflag |= ISIG;
  t.c_cc[VINTR] = _POSIX_VDISABLE;
  t.c_cc[VQUIT] = _POSIX_VDISABLE;
#ifdef VDSUSP
  t.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
  t.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

termios LineFrom(termios t) {
  t.c_lflag |= ICANON | ECHO;
  t.c_iflag |= ICRNL;
  return t;
}

// A job in the background may not change the terminal (it would be
// stopped for trying); it reads the terminal as it is.
void SetModes(const termios& t) {
  if (tcgetpgrp(modes_fd) != getpgrp()) return;
  while (tcsetattr(modes_fd, TCSANOW, &t) != 0 && errno == EINTR) {
  }
}

}  // namespace

bool SaveTerminalModes(int fd) {
  if (tcgetattr(fd, &found_modes) != 0) return false;
  modes_fd = fd;
  raw_modes = RawFrom(found_modes);
  line_modes = LineFrom(found_modes);
  return true;
}

void EnterRawModes() {
  if (modes_fd < 0) return;
  modes_changed = 1;
  SetModes(raw_modes);
  modes_on = kRawModes;
}

void EnterLineModes() {
  if (modes_fd < 0) return;
  modes_changed = 1;
  SetModes(line_modes);
  modes_on = kLineModes;
}

bool RawModesOn() {
  return modes_on == kRawModes;
}

void PublishScreenReset(int fd, const char* bytes, std::size_t len) {
  int next = 1 - reset_current;
  ResetBuffer& buffer = reset_buffers[next];
  if (len > kResetCapacity) len = kResetCapacity;
  for (std::size_t i = 0; i < len; ++i) buffer.bytes[i] = bytes[i];
  buffer.len = len;
  reset_fd = fd;
  reset_current = next;
}

namespace {

// The renderer's undo, written once: what it sets up later publishes
// another.
void WriteScreenReset() {
  const ResetBuffer& buffer = reset_buffers[reset_current];
  if (reset_fd >= 0 && buffer.len > 0) {
    ssize_t ignored = write(reset_fd, buffer.bytes, buffer.len);
    (void)ignored;
  }
  reset_fd = -1;
}

}  // namespace

void RestoreTerminalNow() {
  WriteScreenReset();
  if (modes_changed) {
    SetModes(found_modes);
    modes_changed = 0;
    modes_on = kFoundModes;
  }
}

void RestoreTerminalForStop() {
  WriteScreenReset();
  if (modes_changed) SetModes(found_modes);
}

void ResumeTerminalModes() {
  if (modes_on == kRawModes) SetModes(raw_modes);
  if (modes_on == kLineModes) SetModes(line_modes);
}

}  // namespace vorn
