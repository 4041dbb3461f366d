// The keyboard when standard input is a terminal (POSIX: termios).
#include "vorn/console/terminal_keyboard.h"

#include <unistd.h>

#include <cerrno>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "vorn/console/key_decoder.h"
#include "vorn/console/posix/wait_readable.h"
#include "vorn/console/terminal_restore.h"

namespace vorn {
namespace {

// How long the rest of an escape sequence may take to arrive after its Esc;
// a terminal sends a key's sequence at once, a person cannot type that fast.
constexpr int kEscapeWaitMs = 100;
constexpr std::size_t kReadChunk = 256;

// The text a terminal shows when it echoes a typed line: control
// characters as ^X.
std::string EchoOf(const std::string& typed) {
  std::string shown;
  for (unsigned char c : typed) {
    if (c < 32 || c == 127) {
      shown += '^';
      shown += static_cast<char>(c ^ 0x40);
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

// The terminal's bytes, read as they come and decoded into keys.
class TermiosKeyboard : public TerminalKeyboard {
 public:
  // Reads the terminal `fd`.
  explicit TermiosKeyboard(int fd);

  void EnterRaw() override;
  bool KeyWaiting() override;
  bool WaitForKey() override;
  int ReadKey() override;
  // Read in the terminal's own line mode with echo, then raw again.
  std::string ReadLine(std::size_t capacity) override;
  std::optional<LineEcho> LastLineEcho() const override { return echo_; }
  void Finish() override;

 private:
  // Takes what the terminal has sent within `timeout_ms` (-1: until it
  // sends something); false when nothing came.
  bool Fill(int timeout_ms);
  // Decodes the bytes taken, waiting briefly for the rest of an escape
  // sequence so that a lone Esc is told from a key's sequence.
  void Decode();

  int fd_;
  bool raw_wanted_ = false;
  bool closed_ = false;
  std::string bytes_;
  std::deque<int> keys_;
  std::optional<LineEcho> echo_;
};

TermiosKeyboard::TermiosKeyboard(int fd) : fd_(fd) {
  SaveTerminalModes(fd);
}

void TermiosKeyboard::EnterRaw() {
  if (raw_wanted_) return;
  raw_wanted_ = true;
  EnterRawModes();
}

bool TermiosKeyboard::Fill(int timeout_ms) {
  if (closed_) return false;
  // Nothing, a Ctrl-Break or a screen to draw anew: the caller looks again
  // (and draws it, through the interrupt hook, which takes the request).
  bool readable = timeout_ms < 0 && HasInterruptHook() ? WaitReadableOrRedraw(fd_)
                                                       : WaitReadable(fd_, timeout_ms);
  if (!readable) return false;
  char chunk[kReadChunk];
  ssize_t n = read(fd_, chunk, sizeof chunk);
  if (n > 0) {
    bytes_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) closed_ = true;  // hung up
  return false;
}

void TermiosKeyboard::Decode() {
  std::vector<int> keys;
  bytes_.erase(0, DecodeKeys(bytes_, closed_, keys));
  while (!bytes_.empty() && Fill(kEscapeWaitMs)) bytes_.erase(0, DecodeKeys(bytes_, false, keys));
  bytes_.erase(0, DecodeKeys(bytes_, true, keys));
  keys_.insert(keys_.end(), keys.begin(), keys.end());
}

bool TermiosKeyboard::KeyWaiting() {
  EnterRaw();
  if (keys_.empty() && Fill(0)) Decode();
  return !keys_.empty();
}

bool TermiosKeyboard::WaitForKey() {
  EnterRaw();
  while (!KeyWaiting()) {
    if (closed_) return false;
    if (!Fill(-1) && Interrupted()) return false;
    if (!bytes_.empty()) Decode();
  }
  return true;
}

int TermiosKeyboard::ReadKey() {
  if (!WaitForKey()) return kNoKey;
  int key = keys_.front();
  keys_.pop_front();
  return key;
}

std::string TermiosKeyboard::ReadLine(std::size_t capacity) {
  bool raw = RawModesOn();
  EnterLineModes();
  std::string typed;
  bool line_end = false;
  char chunk[kReadChunk];
  while (!closed_) {
    ssize_t n = read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR && !Interrupted()) continue;
    if (n <= 0) break;  // the end (Ctrl-D), a Ctrl-Break or a hang-up
    typed.append(chunk, static_cast<std::size_t>(n));
    line_end = typed.back() == '\n';
    // A full read may be part of a longer line; a short one is all there is.
    if (line_end || static_cast<std::size_t>(n) < sizeof chunk) break;
  }
  if (raw) EnterRawModes();
  if (line_end) typed.pop_back();
  echo_ = LineEcho{EchoOf(typed), line_end};
  return typed.substr(0, capacity);
}

void TermiosKeyboard::Finish() {
  RestoreTerminalNow();
}

}  // namespace

std::unique_ptr<TerminalKeyboard> MakeTerminalKeyboard() {
  return std::make_unique<TermiosKeyboard>(0);
}

}  // namespace vorn
