// The console: the screen model shown by a renderer, and the keyboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "vorn/console/keyboard.h"
#include "vorn/console/renderer.h"
#include "vorn/console/screen.h"

namespace vorn {

// The console operations the whole program uses. Output goes to the screen model,
// which the renderer shows; keys come from the keyboard. A Ctrl-Break noted
// since the last operation is acted on by the next write or key read.
class Console {
 public:
  Console(ScreenModel& screen, Renderer& renderer, Keyboard& keyboard);
  ~Console();

  ScreenModel& Screen() { return screen_; }
  Renderer& Output() { return renderer_; }

  void ClearScreen();
  void ClearEol();
  void GotoXY(int col, int row);
  int WhereX() const { return screen_.WhereX(); }
  int WhereY() const { return screen_.WhereY(); }
  void Write(std::string_view text);
  void Write(char c);
  // The text, then the end of the line.
  void WriteLn(std::string_view text = {});

  bool KeyPressed();
  // Waits until a key is waiting; false when none ever will be.
  bool WaitForKey();
  int ReadKey();
  // One answer line typed at the keyboard (the prompt is already shown);
  // the cursor then moves to the next row as the Enter key moves it.
  std::string ReadLine(std::size_t capacity);

  // From now on no key is ever waiting, a key wait returns at once and
  // every answer is empty: standard input is the split's input, and its
  // bytes are the input's, not keys.
  void IgnoreKeys() { keys_ = &no_keys_; }

  // How far the copy is, for a renderer that shows it (see Renderer); a
  // total below 0 is not known (a stream).
  void Progress(std::string_view piece, double done, double total);

  // Shows what is left and restores the terminal; later calls do nothing.
  void Finish();

  // Ends the run with "^C" when a Ctrl-Break has arrived; every write and
  // key read does so first.
  void CheckBreak();
  // Runs `body` with a Ctrl-Break that arrives meanwhile left to the first
  // write or key read after it: what `body` writes is written whole (a
  // piece's report line, after its end mark).
  void WithBreakHeld(const std::function<void()>& body);

 private:
  void BeforeOutput();
  ScreenModel& screen_;
  Renderer& renderer_;
  Keyboard& keyboard_;
  AbsentKeyboard no_keys_;
  Keyboard* keys_ = &keyboard_;
  bool finished_ = false;
  int break_holds_ = 0;
};

// The console the run uses, for the ways out that have no console at hand
// (runtime errors, signals). Set by the Console constructor, which also
// sets the way out's screen finish to this console's (see ScreenFinish).
Console* ActiveConsole();

// Marks a Ctrl-Break (SIGINT): the next console write or key read writes
// "^C" and ends the run with exit code 255. Safe in a signal handler.
void NoteCtrlBreak();
// True while a Ctrl-Break waits to be acted on.
bool CtrlBreakPending();

}  // namespace vorn
