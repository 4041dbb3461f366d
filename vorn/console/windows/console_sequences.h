// The terminal renderer's control sequences carried out on the Windows
// console through its own calls, so that the console shows the screen the
// same way a terminal does, with or without a virtual-terminal mode.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// What the sequences need of a console, in its window's coordinates
// (0-based, row 0 the window's top row).
class ConsoleCalls {
 public:
  virtual ~ConsoleCalls() = default;
  virtual int WindowRows() = 0;
  virtual int WindowCols() = 0;
  virtual void CursorAt(int& row, int& col) = 0;
  virtual void MoveCursor(int row, int col) = 0;
  // Text at the cursor, as the console writes it: the cursor moves on,
  // wrapping after the last column and scrolling at the bottom; a line
  // feed goes to column 0 of the next row, a bell sounds.
  virtual void WriteText(std::wstring_view text) = 0;
  // Puts one character in a cell, the cursor staying put.
  virtual void PutCell(int row, int col, wchar_t c) = 0;
  // Blanks `count` cells from (row, col) on, the cursor staying put.
  virtual void Blank(int row, int col, int count) = 0;
  // Moves rows top+1 to bottom up by one, blanking the bottom row.
  virtual void ScrollUp(int top, int bottom) = 0;
};

// Carries out the bytes the terminal renderer writes (UTF-8 text and the
// sequences of ansi.h) as a terminal does. The scroll region is kept here:
// a line feed on its bottom row scrolls only the region's rows. A character
// in a row's last column leaves the cursor there until the next character
// (which then goes to the next row) rather than moving on at once as the
// console would, so that filling a row never scrolls by itself.
class ConsoleSequences {
 public:
  explicit ConsoleSequences(ConsoleCalls& calls) : calls_(calls) {}
  void Write(std::string_view bytes);

 private:
  // Carries out the sequence at the start of `bytes`; its length.
  std::size_t Sequence(std::string_view bytes);
  void Text(std::string_view bytes);
  void LineFeed();
  // The cursor to column 0 of the next row, scrolling as a line feed does.
  void Wrap();

  ConsoleCalls& calls_;
  // The scroll region's rows, 0-based; top > bottom when none is set.
  int region_top_ = 0;
  int region_bottom_ = -1;
  // A character stands in the last column, and the cursor with it.
  bool wrap_pending_ = false;
};

}  // namespace vorn
