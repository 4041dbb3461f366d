// The keyboard when standard input is the Windows console: key events one
// at a time, Ctrl-C as the key 3, special keys as 0 and a scan code.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "vorn/console/keyboard.h"

namespace vorn {

class ConsoleKeyboard : public Keyboard {
 public:
  // Reads the console that is standard input, whose modes it changes only
  // once keys are first wanted (or EnterRaw is called) and restores on Finish.
  ConsoleKeyboard();

  // Called when a Ctrl-Break cuts a wait for a key short; true ends the wait.
  void SetInterruptHook(std::function<bool()> hook) { interrupted_ = std::move(hook); }
  // Keys from now on: the console's line editing, echo and Ctrl-C signal off.
  void EnterRaw();

  bool KeyWaiting() override;
  bool WaitForKey() override;
  int ReadKey() override;
  // Read in the console's own line mode with echo, then keys again.
  std::string ReadLine(std::size_t capacity) override;
  std::optional<LineEcho> LastLineEcho() const override { return echo_; }
  void Finish() override;

 private:
  // Takes the events the console holds, without waiting.
  void TakeEvents();
  bool Interrupted();

  bool raw_wanted_ = false;
  bool closed_ = false;
  std::deque<int> keys_;
  std::optional<LineEcho> echo_;
  std::function<bool()> interrupted_;
};

}  // namespace vorn
