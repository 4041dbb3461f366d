// The program's own screen routines: frames, repeated characters, keys.
#include "vorn/console/frame.h"

#include "vorn/base/way_out.h"

namespace vorn {
namespace {

struct FrameSet {
  uint8_t top_left, horizontal, top_right, vertical, bottom_right, bottom_left;
};

constexpr FrameSet kDoubleSet{201, 205, 187, 186, 188, 200};
constexpr FrameSet kSingleSet{218, 196, 191, 179, 217, 192};
constexpr FrameSet kPlainSet{'+', '-', '+', '|', '+', '+'};

// The style is compared with the horizontal character of each set; kPlainLine needs no test of its
// own, since it takes the same fallback as an unknown style.
const FrameSet& SetFor(uint8_t style) {
  if (style == kDoubleLine) return kDoubleSet;
  if (style == kSingleLine) return kSingleSet;
  return kPlainSet;
}

void PutAt(Console& console, int col, int row, uint8_t c) {
  console.GotoXY(col, row);
  console.Write(static_cast<char>(c));
}

}  // namespace

// The edges stop one cell short of each corner, and the four corners are put in afterwards. A
// frame from column 1 to column 80 gets 80 - 1 - 1 = 78 horizontal characters, starting at column
// 2.
void DrawBox(Console& console, int x1, int y1, int x2, int y2, uint8_t style) {
  const FrameSet& set = SetFor(style);
  for (int row : {y1, y2}) {
    console.GotoXY(x1 + 1, row);
    RepeatChar(console, set.horizontal, x2 - x1 - 1);
  }
  for (int col : {x1, x2})
    for (int row = y1 + 1; row <= y2 - 1; ++row) PutAt(console, col, row, set.vertical);
  PutAt(console, x1, y1, set.top_left);
  PutAt(console, x1, y2, set.bottom_left);
  PutAt(console, x2, y1, set.top_right);
  PutAt(console, x2, y2, set.bottom_right);
}

void RepeatChar(Console& console, uint8_t c, int count) {
  for (int i = 0; i < count; ++i) console.Write(static_cast<char>(c));
}

void WaitKey(Console& console) {
  if (!console.WaitForKey()) return;  // no key will ever come
  // Draining the whole queue keeps keys typed ahead from answering the next prompt, and finds a
  // Ctrl-C standing behind other keys.
  while (console.KeyPressed()) {
    if (console.ReadKey() == kCtrlC) EndRun(0);
  }
}

void PollKeyboard(Console& console) {
  if (!console.KeyPressed()) return;
  int key = console.ReadKey();
  // A lone Esc falls through to the test below and is dropped.
  if (key == kEsc && console.KeyPressed()) {
    console.ReadKey();  // an Esc sequence is discarded whole, Ctrl-C included
    return;
  }
  if (key == kCtrlC) EndRun(1);
}

}  // namespace vorn
