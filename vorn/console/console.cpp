// The console: the screen model shown by a renderer, and the keyboard.
#include "vorn/console/console.h"

#include <csignal>
#include <optional>
#include <string>

#include "vorn/base/way_out.h"
#include "vorn/console/progress_line.h"
#include "vorn/console/std_streams.h"

namespace vorn {
namespace {

Console* active_console = nullptr;
volatile std::sig_atomic_t ctrl_break = 0;

// The way out's finish of the screen: a runtime error's line on the
// screen, then what is left shown and the terminal restored.
void FinishActiveConsole(std::string_view line) {
  Console* console = active_console;
  if (console == nullptr) return;
  if (!line.empty()) {
    console->Screen().Write(line);
    console->Screen().NewLine();
  }
  console->Finish();
}

void WriteErrorStream(const char* bytes, std::size_t size) {
  WriteSomeToStream(2, bytes, size);
}

}  // namespace

Console::Console(ScreenModel& screen, Renderer& renderer, Keyboard& keyboard)
    : screen_(screen), renderer_(renderer), keyboard_(keyboard) {
  screen_.SetObserver(&renderer_);
  active_console = this;
  SetScreenFinish({FinishActiveConsole, WriteErrorStream});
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
  CheckProgressLine().Erase();
  while (keys_->KeyWaiting()) keys_->ReadKey();
  screen_.Write("^C");
  screen_.NewLine();
  EndRun(255);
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

// A check's progress line gives way to what the console writes, and a
// Ctrl-Break that has come ends the run first.
void Console::BeforeOutput() {
  CheckProgressLine().Erase();
  CheckBreak();
}

void Console::ClearScreen() {
  BeforeOutput();
  screen_.ClearScreen();
}

void Console::ClearEol() {
  BeforeOutput();
  screen_.ClearEol();
}

void Console::GotoXY(int col, int row) {
  screen_.GotoXY(col, row);
}

void Console::Write(std::string_view text) {
  BeforeOutput();
  screen_.Write(text);
}

void Console::Write(char c) {
  BeforeOutput();
  screen_.Put(static_cast<uint8_t>(c));
}

void Console::Progress(std::string_view piece, double done, double total) {
  if (!finished_) renderer_.ShowProgress(piece, done, total);
}

void Console::WriteLn(std::string_view text) {
  BeforeOutput();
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

}  // namespace vorn
