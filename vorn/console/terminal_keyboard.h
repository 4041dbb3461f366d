// The keyboard when standard input is the terminal the screen is shown on
// (the console on Windows): keys one at a time, without echo, Ctrl-C as the
// key 3, special keys as 0 and a scan code. Each host reads its terminal in
// a file of this name; which keyboard a run gets is chosen once, here.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "vorn/console/keyboard.h"

namespace vorn {

class TerminalRenderer;

class TerminalKeyboard : public Keyboard {
 public:
  // Called when a signal (a Ctrl-Break, a resize) cuts a wait for a key
  // short; true ends the wait (a Ctrl-Break is pending). Lets the screen be
  // redrawn meanwhile.
  void SetInterruptHook(std::function<bool()> hook) { interrupted_ = std::move(hook); }
  // Keys from now on: the terminal's line editing, echo and Ctrl-C signal
  // off, unless vorn runs in the background.
  virtual void EnterRaw() = 0;

 protected:
  bool HasInterruptHook() const { return static_cast<bool>(interrupted_); }
  // True when the interrupt hook ends the wait for a key.
  bool Interrupted() { return interrupted_ && interrupted_(); }

 private:
  std::function<bool()> interrupted_;
};

// The host's keyboard of the terminal that is standard input, whose modes
// it changes only once keys are first wanted (or EnterRaw is called) and
// restores on Finish.
std::unique_ptr<TerminalKeyboard> MakeTerminalKeyboard();

// The keyboard for standard input. Not a terminal: its bytes are the keys
// (ScriptedKeyboard). A terminal while the screen is not shown on one
// (`terminal` null): a pager or the shell may be reading it, so vorn leaves
// its modes alone and never reads it (AbsentKeyboard). Otherwise the one
// `make` gives, whose wait for a key draws the screen first (a resize is
// shown at once) and ends at a Ctrl-Break, and which turns raw at the
// screen's first clear, so that typed keys are never echoed over the panel
// or a help page.
std::unique_ptr<Keyboard> ChooseKeyboard(
    bool stdin_is_terminal, TerminalRenderer* terminal,
    const std::function<std::unique_ptr<TerminalKeyboard>()>& make);

}  // namespace vorn
