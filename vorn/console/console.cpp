// The console: the screen model shown by a renderer, and the keyboard.
#include "vorn/console/console.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include "vorn/console/std_streams.h"

namespace vorn {
namespace {

Console* active_console = nullptr;
volatile std::sig_atomic_t ctrl_break = 0;
bool in_runtime_error = false;
RunEndHook run_end_hook = nullptr;
std::atomic<ExitCleanup> exit_cleanup{nullptr};
// The cleanups added beside it, in fixed slots so that a signal handler
// may run them.
constexpr int kAddedCleanups = 4;
std::atomic<ExitCleanup> added_cleanups[kAddedCleanups] = {};
std::atomic<const char*> heap_place{"main"};
std::thread::id run_thread;

void OnHeapOverflow() {
  HeapOverflow();
}

}  // namespace

Console::Console(ScreenModel& screen, Renderer& renderer, Keyboard& keyboard)
    : screen_(screen), renderer_(renderer), keyboard_(keyboard) {
  screen_.SetObserver(&renderer_);
  active_console = this;
}

Console::~Console() {
  if (active_console == this) active_console = nullptr;
  screen_.SetObserver(nullptr);
}

Console* ActiveConsole() {
  return active_console;
}

void NoteCtrlBreak() {
  ctrl_break = 1;
}

bool CtrlBreakPending() {
  return ctrl_break != 0;
}

void Console::CheckBreak() {
  if (!ctrl_break || break_holds_ > 0) return;
  ctrl_break = 0;
  while (keys_->KeyWaiting()) keys_->ReadKey();
  screen_.Write("^C");
  screen_.NewLine();
  EndRun(*this, 255);
}

void Console::WithBreakHeld(const std::function<void()>& body) {
  ++break_holds_;
  try {
    body();
  } catch (...) {
    --break_holds_;
    throw;
  }
  --break_holds_;
}

void Console::ClearScreen() {
  CheckBreak();
  screen_.ClearScreen();
}

void Console::ClearEol() {
  CheckBreak();
  screen_.ClearEol();
}

void Console::GotoXY(int col, int row) {
  screen_.GotoXY(col, row);
}

void Console::Write(std::string_view text) {
  CheckBreak();
  screen_.Write(text);
}

void Console::Write(char c) {
  CheckBreak();
  screen_.Put(static_cast<uint8_t>(c));
}

void Console::Progress(std::string_view piece, double done, double total) {
  if (!finished_) renderer_.ShowProgress(piece, done, total);
}

void Console::WriteLn(std::string_view text) {
  CheckBreak();
  screen_.Write(text);
  screen_.NewLine();
}

// Looking at the keyboard counts as reading it: a long run that only polls
// the keyboard between blocks still ends at a Ctrl-Break.
bool Console::KeyPressed() {
  CheckBreak();
  return keys_->KeyWaiting();
}

bool Console::WaitForKey() {
  CheckBreak();
  renderer_.BeforeInput();
  return keys_->WaitForKey();
}

int Console::ReadKey() {
  CheckBreak();
  if (!keys_->KeyWaiting()) renderer_.BeforeInput();
  int key = keys_->ReadKey();
  CheckBreak();
  return key;
}

std::string Console::ReadLine(std::size_t capacity) {
  CheckBreak();
  renderer_.BeforeInput();
  std::string line = keys_->ReadLine(capacity);
  // A terminal that echoed the answer shows it after the prompt; the screen
  // holds it there too.
  if (std::optional<Keyboard::LineEcho> echo = keys_->LastLineEcho()) {
    renderer_.InputEchoed(echo->line_end);
    screen_.Write(echo->text);
  }
  CheckBreak();
  screen_.NewLine();
  return line;
}

void Console::Finish() {
  if (finished_) return;
  finished_ = true;
  renderer_.Finish();
  keyboard_.Finish();
}

void SetRunEndHook(RunEndHook hook) {
  run_end_hook = hook;
}

void SetExitCleanup(ExitCleanup cleanup) {
  exit_cleanup.store(cleanup);
}

void AddExitCleanup(ExitCleanup cleanup) {
  for (std::atomic<ExitCleanup>& slot : added_cleanups) {
    ExitCleanup empty = nullptr;
    if (slot.load() == cleanup || slot.compare_exchange_strong(empty, cleanup)) return;
  }
}

void RunExitCleanup() {
  if (ExitCleanup cleanup = exit_cleanup.load()) cleanup();
  for (std::atomic<ExitCleanup>& slot : added_cleanups)
    if (ExitCleanup cleanup = slot.load()) cleanup();
}

void InstallHeapHandler() {
  run_thread = std::this_thread::get_id();
  std::set_new_handler(OnHeapOverflow);
}

void SetHeapPlace(const char* place) {
  heap_place.store(place);
}

void HeapOverflow() {
  if (std::this_thread::get_id() != run_thread) throw std::bad_alloc();
  RuntimeError(kHeapOverflow, heap_place.load());
}

void EndRun(Console& console, int code) {
  RunExitCleanup();
  console.Finish();
  if (run_end_hook) run_end_hook(code);
  std::fflush(stdout);
  std::exit(code);
}

void RuntimeError(int code, std::string_view place) {
  RunExitCleanup();
  if (run_end_hook) run_end_hook(code);
  // The line is made without the heap, which may be what failed.
  char line[160];
  int length =
      std::snprintf(line, sizeof line - 1, "Runtime error %d at %.*s.", code,
                    static_cast<int>(std::min<std::size_t>(place.size(), 100)), place.data());
  Console* console = active_console;
  if (console && !in_runtime_error) {
    in_runtime_error = true;  // a fault while showing the fault is not shown again
    try {
      console->Screen().Write(std::string_view(line, static_cast<std::size_t>(length)));
      console->Screen().NewLine();
      console->Finish();
    } catch (const std::bad_alloc&) {
      // Standard error still gets the line.
    }
  }
  line[length++] = '\n';
  WriteSomeToStream(2, line, static_cast<std::size_t>(length));
  std::_Exit(code);
}

}  // namespace vorn
