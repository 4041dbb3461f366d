// What vorn changes in the Windows console, and how to undo it on every way
// out: the input modes of the keyboard, the output modes of the screen.
#include "vorn/console/terminal_restore.h"

#include <atomic>

#include "vorn/console/std_streams.h"
#include "vorn/console/windows/console_host.h"

namespace vorn {
namespace {

constexpr std::size_t kResetCapacity = 64;

// Keys one at a time without echo; Ctrl-C a key of its own, not a signal.
constexpr DWORD kLineBits = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;

HANDLE input_handle = INVALID_HANDLE_VALUE;
DWORD found_input = 0;
std::atomic<bool> input_changed{false};
std::atomic<bool> raw_on{false};

HANDLE output_handle = INVALID_HANDLE_VALUE;
DWORD found_output = 0;
std::atomic<bool> output_changed{false};

// Two buffers, so that a control handler running while one is rewritten
// still finds the other whole.
struct ResetBuffer {
  char bytes[kResetCapacity];
  std::size_t len = 0;
};
ResetBuffer reset_buffers[2];
std::atomic<int> reset_current{0};
std::atomic<int> reset_stream{-1};

}  // namespace

bool SaveTerminalModes(int fd) {
  HANDLE handle = StreamHandle(fd);
  if (!GetConsoleMode(handle, &found_input)) return false;
  input_handle = handle;
  return true;
}

void EnterRawModes() {
  if (input_handle == INVALID_HANDLE_VALUE) return;
  input_changed = true;
  SetConsoleMode(input_handle, (found_input & ~kLineBits) | ENABLE_WINDOW_INPUT);
  raw_on = true;
}

void EnterLineModes() {
  if (input_handle == INVALID_HANDLE_VALUE) return;
  input_changed = true;
  SetConsoleMode(input_handle, found_input | kLineBits);
  raw_on = false;
}

bool RawModesOn() {
  return raw_on;
}

void SetScreenOutputModes() {
  HANDLE handle = StreamHandle(1);
  DWORD mode = 0;
  if (!GetConsoleMode(handle, &mode)) return;
  found_output = mode;
  output_handle = handle;
  output_changed = true;
  SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
}

void PublishScreenReset(int fd, const char* bytes, std::size_t len) {
  int next = 1 - reset_current;
  ResetBuffer& buffer = reset_buffers[next];
  if (len > kResetCapacity) len = kResetCapacity;
  for (std::size_t i = 0; i < len; ++i) buffer.bytes[i] = bytes[i];
  buffer.len = len;
  reset_stream = fd;
  reset_current = next;
}

void RestoreTerminalNow() {
  const ResetBuffer& buffer = reset_buffers[reset_current];
  int stream = reset_stream.exchange(-1);
  if (stream >= 0 && buffer.len > 0) WriteAllToStream(stream, buffer.bytes, buffer.len);
  if (input_changed.exchange(false)) {
    SetConsoleMode(input_handle, found_input);
    raw_on = false;
  }
  if (output_changed.exchange(false)) SetConsoleMode(output_handle, found_output);
}

}  // namespace vorn
