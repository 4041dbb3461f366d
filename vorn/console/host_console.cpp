// The console as the host provides it.
#include "vorn/console/host_console.h"

#include "vorn/console/transcript.h"

namespace vorn {

HostConsole::HostConsole(int stdout_fd) {
  renderer_ = std::make_unique<Transcript>(screen_, stdout_fd);
  keyboard_ = std::make_unique<ScriptedKeyboard>();
  console_ = std::make_unique<Console>(screen_, *renderer_, *keyboard_);
}

}  // namespace vorn
