// The console as Windows provides it: the terminal renderer on the console,
// or the transcript when standard output is a pipe or a file; the console's
// key events, or standard input's bytes.
#include "vorn/console/host_console.h"

#include <cstdlib>
#include <string>

#include "vorn/console/std_streams.h"
#include "vorn/console/terminal_keyboard.h"
#include "vorn/console/terminal_renderer.h"
#include "vorn/console/terminal_restore.h"
#include "vorn/console/terminal_signals.h"
#include "vorn/console/transcript.h"
#include "vorn/console/windows/console_host.h"

namespace vorn {
namespace {

// The console's window, which the screen's rows are shown in.
TerminalSize WindowSize() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(StreamHandle(1), &info)) return {kScreenCols, kScreenRows};
  int cols = info.srWindow.Right - info.srWindow.Left + 1;
  int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (cols <= 0 || rows <= 0) return {kScreenCols, kScreenRows};
  return {cols, rows};
}

}  // namespace

HostConsole::HostConsole(int stdout_fd) {
  TerminalRenderer* terminal = nullptr;
  if (stdout_fd >= 0 && StreamIsConsole(stdout_fd)) {
    // The renderer's sequences are carried out through the console's own
    // calls (see console_sequences.h), its glyphs written as UTF-16.
    SetScreenOutputModes();
    auto renderer = std::make_unique<TerminalRenderer>(screen_, stdout_fd, true, WindowSize);
    renderer->SetEventCheck([] {
      TerminalEvents events;
      events.redraw = TakeRedrawRequest();
      return events;
    });
    terminal = renderer.get();
    renderer_ = std::move(renderer);
  } else {
    renderer_ = std::make_unique<Transcript>(screen_, stdout_fd);
  }
  keyboard_ = ChooseKeyboard(StreamIsConsole(0), terminal, MakeTerminalKeyboard);
  console_ = std::make_unique<Console>(screen_, *renderer_, *keyboard_);
  InstallSignalHandlers();
  std::atexit(RestoreTerminalNow);
}

}  // namespace vorn
