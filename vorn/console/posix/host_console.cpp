// The console as a POSIX host provides it: the terminal or the transcript, the terminal keyboard or
// the scripted one.
#include "vorn/console/host_console.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vorn/console/std_streams.h"
#include "vorn/console/terminal_keyboard.h"
#include "vorn/console/terminal_renderer.h"
#include "vorn/console/terminal_restore.h"
#include "vorn/console/terminal_signals.h"
#include "vorn/console/transcript.h"

namespace vorn {
namespace {

bool NamesUtf8(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
}

// True when the user's locale writes UTF-8. The locale is set only to ask,
// and put back, so that nothing else in vorn depends on it.
bool LocaleIsUtf8() {
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    bool utf8 = NamesUtf8(nl_langinfo(CODESET));
    std::setlocale(LC_CTYPE, "C");
    return utf8;
  }
  // A locale named but not installed: its name still says what the
  // terminal expects.
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(var);
    if (value != nullptr && *value != '\0') return NamesUtf8(value);
  }
  return false;
}

// A terminal that cannot tell its size is taken to be the screen's size.
TerminalSize SizeOf(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
    return {kScreenCols, kScreenRows};
  return {size.ws_col, size.ws_row};
}

// A terminal that cannot place its cursor (an editor's shell buffer) says
// so by its TERM: unset, empty or "dumb".
bool PlacesCursor() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

}  // namespace

HostConsole::HostConsole(int stdout_fd) {
  TerminalRenderer* terminal = nullptr;
  if (stdout_fd >= 0 && isatty(stdout_fd)) {
    auto renderer = std::make_unique<TerminalRenderer>(
        screen_, stdout_fd, LocaleIsUtf8(), [stdout_fd] { return SizeOf(stdout_fd); },
        PlacesCursor());
    renderer->SetEventCheck([] {
      TerminalEvents events;
      events.redraw = TakeRedrawRequest();
      events.break_echo = TakeCtrlBreakNotice();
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
