// The choice of the keyboard for standard input, the same on every host
// (see terminal_keyboard.h).
#include "vorn/console/terminal_keyboard.h"

#include "vorn/console/terminal_renderer.h"
#include "vorn/console/terminal_signals.h"

namespace vorn {

std::unique_ptr<Keyboard> ChooseKeyboard(
    bool stdin_is_terminal, TerminalRenderer* terminal,
    const std::function<std::unique_ptr<TerminalKeyboard>()>& make) {
  if (!stdin_is_terminal) return std::make_unique<ScriptedKeyboard>();
  if (terminal == nullptr) return std::make_unique<AbsentKeyboard>();
  std::unique_ptr<TerminalKeyboard> keyboard = make();
  keyboard->SetInterruptHook([terminal] {
    terminal->BeforeInput();
    return CtrlBreakArrived();
  });
  terminal->SetFirstClearHook([k = keyboard.get()] { k->EnterRaw(); });
  return keyboard;
}

}  // namespace vorn
