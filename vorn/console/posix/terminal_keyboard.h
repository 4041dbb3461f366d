// The keyboard when standard input is a terminal: keys one at a time,
// without echo, Ctrl-C as the key 3, special keys as 0 and a scan code.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "vorn/console/keyboard.h"

namespace vorn {

class TerminalKeyboard : public Keyboard {
 public:
  // Reads the terminal `fd`, whose modes it changes only once keys are
  // first wanted (or EnterRaw is called) and restores on Finish.
  explicit TerminalKeyboard(int fd);

  // Called when a signal cuts a wait for a key short; true ends the wait
  // (a Ctrl-Break is pending). Lets the screen be redrawn meanwhile.
  void SetInterruptHook(std::function<bool()> hook) { interrupted_ = std::move(hook); }
  // Keys from now on: raw modes, unless vorn runs in the background.
  void EnterRaw();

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
  bool Interrupted();

  int fd_;
  bool raw_wanted_ = false;
  bool closed_ = false;
  std::string bytes_;
  std::deque<int> keys_;
  std::optional<LineEcho> echo_;
  std::function<bool()> interrupted_;
};

}  // namespace vorn
