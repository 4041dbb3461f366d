// The console's control events vorn answers on Windows: Ctrl-Break (and
// Ctrl-C while the console turns it into an event), and the console closed,
// a log-off or a shutdown, which end the process.
#include "vorn/console/terminal_signals.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

#include "vorn/base/way_out.h"
#include "vorn/console/console.h"
#include "vorn/console/terminal_restore.h"
#include "vorn/console/windows/console_host.h"

namespace vorn {
namespace {

// The status a process has when its console ends it.
constexpr UINT kEndedByConsole = 0xC000013A;

std::atomic<bool> ctrl_break_arrived{false};
std::atomic<bool> ctrl_break_notice{false};
std::atomic<bool> redraw_requested{false};
std::atomic<int> ctrl_c_keys{0};
std::atomic<bool> line_read{false};
std::atomic<bool> line_ended{false};

// Ends a line being read, as the Enter key does.
void EndLineRead() {
  INPUT_RECORD enter[2] = {};
  for (int i = 0; i < 2; ++i) {
    enter[i].EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = enter[i].Event.KeyEvent;
    key.bKeyDown = i == 0;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = VK_RETURN;
    key.wVirtualScanCode = 28;
    key.uChar.UnicodeChar = L'\r';
  }
  DWORD written = 0;
  WriteConsoleInputW(StreamHandle(0), enter, 2, &written);
}

// The handler runs on a thread of its own while the run goes on. The end of
// the process is left to the system (returning FALSE), after the run's
// exit cleanup (the pieces created ahead of the one being copied removed,
// the manifest's temporary file), the console restored and a log or a pipe
// given the rows the screen held.
BOOL WINAPI OnControl(DWORD event) {
  // While keys are read, Ctrl-C is a key, even from a console that still
  // raises it as an event.
  if (event == CTRL_C_EVENT && RawModesOn()) {
    ++ctrl_c_keys;
    SetEvent(KeyboardWakeEvent());
    return TRUE;
  }
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    ctrl_break_arrived = true;
    ctrl_break_notice = true;
    NoteCtrlBreak();
    SetEvent(KeyboardWakeEvent());
    if (line_read.exchange(false)) {
      EndLineRead();
      line_ended = true;
    }
    return TRUE;
  }
  RunExitCleanup();
  RestoreTerminalNow();
  if (Console* console = ActiveConsole()) {
    // The run's own write finishes first and then ends the process.
    if (console->Output().DeferEnding(static_cast<int>(event))) {
      Sleep(INFINITE);
    }
    console->Output().FinishInSignal();
  }
  return FALSE;
}

}  // namespace

HANDLE KeyboardWakeEvent() {
  static HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return event;
}

void NoteLineRead(bool reading) {
  if (reading) {
    line_ended = false;
    line_read = true;
    return;
  }
  // The handler took the read over: its Enter is in the console's input (or
  // about to be), and goes with the keys typed ahead.
  if (!line_read.exchange(false)) {
    for (int wait = 0; wait < 100 && !line_ended; ++wait) Sleep(1);
  }
  if (CtrlBreakPending()) FlushConsoleInputBuffer(StreamHandle(0));
}

int TakeCtrlCKeys() {
  return ctrl_c_keys.exchange(0);
}

void NoteWindowResized() {
  redraw_requested = true;
}

void InstallSignalHandlers() {
  KeyboardWakeEvent();
  SetConsoleCtrlHandler(OnControl, TRUE);
}

void EndAsSignal(int /*sig*/) {
  RestoreTerminalNow();
  ExitProcess(kEndedByConsole);
}

bool CtrlBreakArrived() {
  return ctrl_break_arrived;
}

bool TakeCtrlBreakNotice() {
  return ctrl_break_notice.exchange(false);
}

bool TakeRedrawRequest() {
  return redraw_requested.exchange(false);
}

// The console's control events run on a thread of the system's own, so a
// thread started here has nothing to keep away.
std::thread StartJoinableQuietThread(std::function<void()> body) {
  std::thread thread;
  try {
    thread = std::thread(std::move(body));
  } catch (const std::system_error&) {
    // Not joinable: none could start.
  }
  return thread;
}

}  // namespace vorn
