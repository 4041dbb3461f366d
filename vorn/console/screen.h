// The 80 x 25 screen model: cells, one cursor, and the screen rules.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;
constexpr uint8_t kBell = 7;

// Told of every change to the model; the renderers (transcript, terminal)
// implement it. Each hook runs before or after the change as its name says,
// so that a renderer sees a row's text while it is still on the screen.
class ScreenObserver {
 public:
  virtual ~ScreenObserver() = default;
  // Row 1 is about to leave the screen at the top.
  virtual void BeforeScroll() {}
  virtual void AfterScroll() {}
  // The whole screen is about to be blanked.
  virtual void BeforeClear() {}
  virtual void AfterClear() {}
  // The cells from col1 to col2 (inclusive, 1-based) of a row changed.
  virtual void CellsChanged(int /*row*/, int /*col1*/, int /*col2*/) {}
  virtual void CursorMoved() {}
  virtual void Bell() {}
};

// The screen as a person would see it; it does no I/O. Coordinates are
// 1-based, columns 1-80 and rows 1-25.
class ScreenModel {
 public:
  ScreenModel();

  void SetObserver(ScreenObserver* observer) { observer_ = observer; }

  void ClearScreen();
  void ClearEol();
  // A column outside 1-80 or a row outside 1-25 leaves the cursor in place.
  void GotoXY(int col, int row);
  int WhereX() const { return col_; }
  int WhereY() const { return row_; }
  // Writes one character at the cursor: the bell shows nothing, every other
  // byte takes a cell, wrapping after column 80 and scrolling below row 25.
  void Put(uint8_t c);
  void Write(std::string_view text);
  // Carriage return and line feed: column 1 of the next row, scrolling on 25.
  void NewLine();

  uint8_t Cell(int col, int row) const { return cells_[row - 1][col - 1]; }
  // The row's cells as bytes, trailing blanks removed.
  std::string RowText(int row) const;
  // All 80 cells of the row.
  std::string RowCells(int row) const;
  bool RowBlank(int row) const;
  // The last row holding a non-blank cell, 0 when the screen is blank.
  int LastNonBlankRow() const;

 private:
  void Scroll();
  void LineFeed();

  std::array<std::array<uint8_t, kScreenCols>, kScreenRows> cells_;
  int col_ = 1;
  int row_ = 1;
  ScreenObserver* observer_ = nullptr;
};

}  // namespace vorn
