// The console as the host provides it: the screen model with the renderer
// and the keyboard that suit standard output and standard input.
#pragma once

#include <memory>

#include "vorn/console/console.h"

namespace vorn {

class HostConsole {
 public:
  // Chooses the transcript or the terminal renderer by standard output, and
  // the scripted or the terminal keyboard by standard input. `stdout_fd` is
  // -1 when standard output was not open.
  explicit HostConsole(int stdout_fd);
  Console& Get() { return *console_; }

 private:
  ScreenModel screen_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<Keyboard> keyboard_;
  std::unique_ptr<Console> console_;
};

}  // namespace vorn
