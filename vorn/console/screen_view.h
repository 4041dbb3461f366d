// The screen's 25 rows as the terminal's top 25 rows, cell for cell.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "vorn/console/screen.h"
#include "vorn/console/terminal_output.h"

namespace vorn {

struct TerminalSize {
  int cols;
  int rows;
};

// Draws only what changed: it keeps what each terminal cell shows and
// writes the cells of a row from the first to the last that differ.
class ScreenView {
 public:
  ScreenView(const ScreenModel& screen, TerminalOutput& out) : screen_(screen), out_(out) {}

  // Clears the terminal and, on one taller than the screen, limits
  // scrolling to the top 25 rows; everything is drawn at the next Draw.
  void Enter(TerminalSize size);
  // Resets the scroll region and leaves the terminal's cursor at column 1
  // of the row below everything shown, for the shell's prompt.
  void Leave();
  void Touch(int row) { dirty_[row - 1] = true; }
  void TouchAll() { dirty_.fill(true); }
  // Draws the changed cells, then puts the terminal's cursor where the
  // screen's is.
  void Draw();
  // Something else may have written on the terminal from its cursor on:
  // that part of the cursor's row is drawn anew, the cursor placed anew.
  void ForgetCursorLine();
  // Shows `cells` from column 1 of `row`, outside the screen, then puts the
  // terminal's cursor back on the screen's. The row is drawn anew from the
  // screen at the next Draw that finds it touched.
  void Overlay(int row, const std::string& cells);
  // The screen has scrolled up one row: so do the terminal's top rows.
  void Scroll();
  bool Entered() const { return entered_; }
  TerminalSize Size() const { return size_; }
  // The reset bytes for an abrupt end at this moment (see ansi::ResetBytes).
  std::size_t ResetBytes(char* buffer, std::size_t capacity) const;

 private:
  static constexpr uint16_t kUnknown = 0x100;

  int VisibleRows() const;
  int VisibleCols() const;
  void DrawRow(int row);
  void CursorTo(int row, int col);
  // The row below everything shown, where the shell's prompt belongs.
  int RowBelowOutput() const;

  const ScreenModel& screen_;
  TerminalOutput& out_;
  TerminalSize size_{kScreenCols, kScreenRows};
  bool entered_ = false;
  bool scroll_rows_ = false;
  std::array<std::array<uint16_t, kScreenCols>, kScreenRows> shown_{};
  std::array<bool, kScreenRows> dirty_{};
  // The terminal's cursor; 0 when not known.
  int cursor_row_ = 0;
  int cursor_col_ = 0;
};

}  // namespace vorn
