// The 80 x 25 screen model: cells, one cursor, and the screen rules.
#include "vorn/console/screen.h"

namespace vorn {

// Keeps a grid of character cells and a cursor counted from 1, and reports changes to an observer
// when one is set. Write passes each byte to Put; Put and NewLine both change rows through
// LineFeed, which scrolls at the bottom. The row queries read only the cells and do not check the
// row they are given.
ScreenModel::ScreenModel() {
  for (auto& row : cells_) row.fill(' ');
}

void ScreenModel::ClearScreen() {
  // Called while the old cells and cursor still stand, so the observer can use them.
  if (observer_) observer_->BeforeClear();
  for (auto& row : cells_) row.fill(' ');
  col_ = 1;
  row_ = 1;
  if (observer_) observer_->AfterClear();
}

void ScreenModel::ClearEol() {
  auto& row = cells_[row_ - 1];
  for (int c = col_; c <= kScreenCols; ++c) row[c - 1] = ' ';
  if (observer_) observer_->CellsChanged(row_, col_, kScreenCols);
}

void ScreenModel::GotoXY(int col, int row) {
  // A bad position is ignored whole: column 81, row 5 moves neither coordinate.
  if (col < 1 || col > kScreenCols || row < 1 || row > kScreenRows) return;
  col_ = col;
  row_ = row;
  if (observer_) observer_->CursorMoved();
}

void ScreenModel::Scroll() {
  if (observer_) observer_->BeforeScroll();
  // Going from the top down copies each row before it is overwritten.
  for (int r = 1; r < kScreenRows; ++r) cells_[r - 1] = cells_[r];
  cells_[kScreenRows - 1].fill(' ');
  if (observer_) observer_->AfterScroll();
}

void ScreenModel::LineFeed() {
  if (row_ == kScreenRows) {
    Scroll();
  } else {
    ++row_;
  }
}

void ScreenModel::Put(uint8_t c) {
  if (c == kBell) {
    if (observer_) observer_->Bell();
    return;
  }
  // Every byte but kBell takes a cell; none is treated as a line end.
  cells_[row_ - 1][col_ - 1] = c;
  if (observer_) observer_->CellsChanged(row_, col_, col_);
  if (col_ < kScreenCols) {
    ++col_;
  } else {
    // The wrap is immediate: a byte put at column 80 of row 25 scrolls at once and leaves the
    // cursor at column 1 of row 25.
    col_ = 1;
    LineFeed();
  }
  if (observer_) observer_->CursorMoved();
}

void ScreenModel::Write(std::string_view text) {
  for (char c : text) Put(static_cast<uint8_t>(c));
}

void ScreenModel::NewLine() {
  col_ = 1;
  LineFeed();
  if (observer_) observer_->CursorMoved();
}

std::string ScreenModel::RowCells(int row) const {
  const auto& cells = cells_[row - 1];
  return std::string(cells.begin(), cells.end());
}

std::string ScreenModel::RowText(int row) const {
  std::string text = RowCells(row);
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool ScreenModel::RowBlank(int row) const {
  for (uint8_t c : cells_[row - 1])
    if (c != ' ') return false;
  return true;
}

int ScreenModel::LastNonBlankRow() const {
  for (int r = kScreenRows; r >= 1; --r)
    if (!RowBlank(r)) return r;
  // Rows count from 1, so 0 can only mean a blank screen.
  return 0;
}

}  // namespace vorn
