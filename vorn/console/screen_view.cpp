// The screen's 25 rows as the terminal's top 25 rows, cell for cell.
#include "vorn/console/screen_view.h"

#include <algorithm>

#include "vorn/console/ansi.h"

namespace vorn {

int ScreenView::VisibleRows() const {
  return std::min(size_.rows, kScreenRows);
}
int ScreenView::VisibleCols() const {
  return std::min(size_.cols, kScreenCols);
}

void ScreenView::Enter(TerminalSize size) {
  size_ = size;
  if (scroll_rows_) ansi::ResetScrollRows(out_.Bytes());
  scroll_rows_ = size_.rows > kScreenRows;
  if (scroll_rows_) ansi::SetScrollRows(out_.Bytes(), 1, kScreenRows);
  ansi::EraseScreen(out_.Bytes());
  for (auto& row : shown_) row.fill(' ');
  // Cells beyond a small terminal's edge never show; they never match.
  for (int r = VisibleRows(); r < kScreenRows; ++r) shown_[r].fill(kUnknown);
  for (auto& row : shown_)
    for (int c = VisibleCols(); c < kScreenCols; ++c) row[c] = kUnknown;
  cursor_row_ = cursor_col_ = 1;
  entered_ = true;
  TouchAll();
}

void ScreenView::CursorTo(int row, int col) {
  if (row == cursor_row_ && col == cursor_col_) return;
  ansi::CursorTo(out_.Bytes(), row, col);
  cursor_row_ = row;
  cursor_col_ = col;
}

void ScreenView::DrawRow(int row) {
  auto& shown = shown_[row - 1];
  int first = 0;
  int last = -1;
  for (int c = 1; c <= VisibleCols(); ++c) {
    if (shown[c - 1] == screen_.Cell(c, row)) continue;
    if (first == 0) first = c;
    last = c;
  }
  if (first == 0) return;
  CursorTo(row, first);
  for (int c = first; c <= last; ++c) {
    out_.Cell(screen_.Cell(c, row));
    shown[c - 1] = screen_.Cell(c, row);
  }
  // After the terminal's last column the cursor's place depends on the
  // terminal; it is placed anew before the next write.
  cursor_col_ = last < size_.cols ? last + 1 : 0;
}

void ScreenView::Draw() {
  for (int r = 1; r <= VisibleRows(); ++r) {
    if (!dirty_[r - 1]) continue;
    DrawRow(r);
    dirty_[r - 1] = false;
  }
  if (screen_.WhereY() <= VisibleRows() && screen_.WhereX() <= VisibleCols())
    CursorTo(screen_.WhereY(), screen_.WhereX());
}

void ScreenView::Scroll() {
  int bottom = VisibleRows();
  CursorTo(bottom, 1);
  ansi::LineFeed(out_.Bytes());
  for (int r = 1; r < kScreenRows; ++r) {
    shown_[r - 1] = shown_[r];
    dirty_[r - 1] = dirty_[r];
  }
  shown_[kScreenRows - 1].fill(size_.rows >= kScreenRows ? ' ' : kUnknown);
  dirty_[kScreenRows - 1] = false;
  // On a terminal shorter than the screen the row that came into view at
  // its bottom is blank there but not on the screen.
  if (bottom < kScreenRows) {
    shown_[bottom - 1].fill(' ');
    dirty_[bottom - 1] = true;
  }
}

void ScreenView::ForgetCursorLine() {
  if (cursor_row_ < 1 || cursor_row_ > VisibleRows()) return;
  int from = cursor_col_ >= 1 ? cursor_col_ : 1;
  for (int c = from; c <= kScreenCols; ++c) shown_[cursor_row_ - 1][c - 1] = kUnknown;
  dirty_[cursor_row_ - 1] = true;
  cursor_row_ = cursor_col_ = 0;
}

void ScreenView::Overlay(int row, const std::string& cells) {
  if (row < 1 || row > VisibleRows()) return;
  // The last column is left alone: writing it may wrap the terminal's cursor.
  int len = std::min(static_cast<int>(cells.size()), VisibleCols() - 1);
  CursorTo(row, 1);
  for (int c = 1; c <= len; ++c) out_.Cell(static_cast<uint8_t>(cells[c - 1]));
  ansi::EraseLineEnd(out_.Bytes());
  shown_[row - 1].fill(kUnknown);
  cursor_col_ = len + 1;
  if (screen_.WhereY() <= VisibleRows() && screen_.WhereX() <= VisibleCols())
    CursorTo(screen_.WhereY(), screen_.WhereX());
}

int ScreenView::RowBelowOutput() const {
  int row = screen_.LastNonBlankRow() + 1;
  int cursor_row = screen_.WhereY() + (screen_.WhereX() > 1 ? 1 : 0);
  return std::max(row, cursor_row);
}

void ScreenView::Leave() {
  if (scroll_rows_) {
    ansi::ResetScrollRows(out_.Bytes());
    scroll_rows_ = false;
  }
  int row = RowBelowOutput();
  if (row <= size_.rows) {
    ansi::CursorTo(out_.Bytes(), row, 1);
  } else {
    ansi::CursorTo(out_.Bytes(), size_.rows, 1);
    ansi::NewLine(out_.Bytes());
  }
  entered_ = false;
  cursor_row_ = cursor_col_ = 0;
}

std::size_t ScreenView::ResetBytes(char* buffer, std::size_t capacity) const {
  int row = RowBelowOutput();
  int line_feeds = row > size_.rows ? 1 : 0;
  return ansi::ResetBytes(buffer, capacity, scroll_rows_, std::min(row, size_.rows), line_feeds);
}

}  // namespace vorn
