// The keyboard when standard input is the Windows console.
#include "vorn/console/terminal_keyboard.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "vorn/console/console.h"
#include "vorn/console/terminal_restore.h"
#include "vorn/console/windows/console_host.h"
#include "vorn/console/windows/key_events.h"

namespace vorn {
namespace {

constexpr DWORD kEventChunk = 64;
constexpr DWORD kLineChunk = 256;

KeyEvent EventOf(const KEY_EVENT_RECORD& record) {
  KeyEvent event;
  event.key_down = record.bKeyDown != FALSE;
  event.repeat = record.wRepeatCount;
  event.virtual_key = record.wVirtualKeyCode;
  event.scan_code = record.wVirtualScanCode;
  event.character = record.uChar.UnicodeChar;
  event.control_keys = record.dwControlKeyState;
  return event;
}

// The console's key events, turned into keys as they are taken.
class ConsoleKeyboard : public TerminalKeyboard {
 public:
  // Reads the console that is standard input.
  ConsoleKeyboard();

  void EnterRaw() override;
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

  bool raw_wanted_ = false;
  bool closed_ = false;
  std::deque<int> keys_;
  std::optional<LineEcho> echo_;
};

ConsoleKeyboard::ConsoleKeyboard() {
  SaveTerminalModes(0);
}

void ConsoleKeyboard::EnterRaw() {
  if (raw_wanted_) return;
  raw_wanted_ = true;
  EnterRawModes();
}

void ConsoleKeyboard::TakeEvents() {
  for (int n = TakeCtrlCKeys(); n > 0; --n) keys_.push_back(kCtrlC);
  if (closed_) return;
  HANDLE input = StreamHandle(0);
  DWORD count = 0;
  if (!GetNumberOfConsoleInputEvents(input, &count)) {
    closed_ = true;
    return;
  }
  std::vector<int> keys;
  while (count > 0) {
    INPUT_RECORD records[kEventChunk];
    DWORD read = 0;
    if (!ReadConsoleInputW(input, records, count < kEventChunk ? count : kEventChunk, &read) ||
        read == 0)
      break;
    for (DWORD i = 0; i < read; ++i) {
      if (records[i].EventType == KEY_EVENT) KeyCodesOf(EventOf(records[i].Event.KeyEvent), keys);
      if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) NoteWindowResized();
    }
    count -= read < count ? read : count;
  }
  keys_.insert(keys_.end(), keys.begin(), keys.end());
}

bool ConsoleKeyboard::KeyWaiting() {
  EnterRaw();
  if (keys_.empty()) TakeEvents();
  return !keys_.empty();
}

bool ConsoleKeyboard::WaitForKey() {
  EnterRaw();
  HANDLE waits[] = {StreamHandle(0), KeyboardWakeEvent()};
  while (!KeyWaiting()) {
    if (closed_) return false;
    DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (woke == WAIT_OBJECT_0 + 1 && !KeyWaiting() && Interrupted()) return false;
    if (woke == WAIT_FAILED) closed_ = true;
  }
  return true;
}

int ConsoleKeyboard::ReadKey() {
  if (!WaitForKey()) return kNoKey;
  int key = keys_.front();
  keys_.pop_front();
  return key;
}

std::string ConsoleKeyboard::ReadLine(std::size_t capacity) {
  bool raw = RawModesOn();
  EnterLineModes();
  std::wstring typed;
  bool line_end = false;
  NoteLineRead(true);
  while (!closed_ && !line_end && !CtrlBreakPending()) {
    wchar_t chunk[kLineChunk];
    DWORD read = 0;
    // A Ctrl-Break (or Ctrl-C) ends the read with nothing.
    if (!ReadConsoleW(StreamHandle(0), chunk, kLineChunk, &read, nullptr) || read == 0) break;
    typed.append(chunk, read);
    line_end = typed.back() == L'\n';
  }
  NoteLineRead(false);
  if (raw) EnterRawModes();
  if (line_end) typed.pop_back();
  if (!typed.empty() && typed.back() == L'\r') typed.pop_back();
  std::string line = ProgramBytes(typed);
  echo_ = LineEcho{line, line_end};
  return line.substr(0, capacity);
}

void ConsoleKeyboard::Finish() {
  RestoreTerminalNow();
}

}  // namespace

std::unique_ptr<TerminalKeyboard> MakeTerminalKeyboard() {
  return std::make_unique<ConsoleKeyboard>();
}

}  // namespace vorn
