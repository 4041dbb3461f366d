// The screen's rows shown one after another in the terminal's flow.
#include "vorn/console/flow_view.h"

#include <algorithm>

#include "vorn/console/ansi.h"

namespace vorn {

void FlowView::Restart() {
  row_ = 1;
  shown_.clear();
  col_ = 0;
  unknown_ = false;
  echoed_ = false;
}

std::string FlowView::Wanted(int row) const {
  std::string text = screen_.RowText(row);
  if (row == screen_.WhereY()) {
    std::size_t to_cursor = static_cast<std::size_t>(screen_.WhereX() - 1);
    if (to_cursor > text.size()) text = screen_.RowCells(row).substr(0, to_cursor);
  }
  return text;
}

void FlowView::WriteCells(const std::string& cells, std::size_t from) {
  for (std::size_t i = from; i < cells.size(); ++i) out_.Cell(static_cast<uint8_t>(cells[i]));
  col_ = static_cast<int>(cells.size());
}

// Brings the terminal's line up to the row's cells, writing from the first
// cell that differs; a line whose content is unknown is written whole.
void FlowView::UpdateLine(int row) {
  std::string wanted = Wanted(row);
  if (echoed_) {
    // The terminal already shows what the row holds.
  } else if (plain_) {
    RewritePlain(wanted);
  } else if (unknown_) {
    ansi::LineStart(out_.Bytes());
    WriteCells(wanted, 0);
    ansi::EraseLineEnd(out_.Bytes());
    unknown_ = false;
  } else if (wanted != shown_) {
    auto differ = std::mismatch(wanted.begin(), wanted.end(), shown_.begin(), shown_.end());
    std::size_t from = static_cast<std::size_t>(differ.first - wanted.begin());
    MoveToColumn(static_cast<int>(from));
    WriteCells(wanted, from);
    if (shown_.size() > wanted.size()) ansi::EraseLineEnd(out_.Bytes());
  }
  shown_ = wanted;
}

void FlowView::RewritePlain(const std::string& wanted) {
  bool append = !unknown_ && col_ == static_cast<int>(shown_.size()) &&
                wanted.compare(0, shown_.size(), shown_) == 0;
  if (append) {
    WriteCells(wanted, shown_.size());
    return;
  }
  ansi::LineStart(out_.Bytes());
  WriteCells(wanted, 0);
  if (shown_.size() > wanted.size()) {
    out_.Bytes().append(shown_.size() - wanted.size(), ' ');
    ansi::LineStart(out_.Bytes());
    WriteCells(wanted, 0);
  }
  unknown_ = false;
}

void FlowView::NextLine() {
  if (echoed_) {
    echoed_ = false;
  } else {
    ansi::NewLine(out_.Bytes());
    if (!plain_) ansi::EraseLineEnd(out_.Bytes());
  }
  ++row_;
  shown_.clear();
  col_ = 0;
}

// Moves along the line. From the last column of a full 80-column terminal
// the cursor's place is not certain, so the move starts from the line's
// beginning then.
void FlowView::MoveToColumn(int col) {
  if (col == col_) return;
  if (plain_) {
    // Characters move the cursor: the line's own cells, blanks past them.
    std::string cells = shown_;
    cells.resize(std::max(cells.size(), static_cast<std::size_t>(col)), ' ');
    if (col < col_) ansi::LineStart(out_.Bytes());
    for (int c = col < col_ ? 0 : col_; c < col; ++c) out_.Cell(static_cast<uint8_t>(cells[c]));
  } else if (col > col_) {
    ansi::CursorRight(out_.Bytes(), col - col_);
  } else if (col_ < kScreenCols) {
    ansi::CursorLeft(out_.Bytes(), col_ - col);
  } else {
    ansi::LineStart(out_.Bytes());
    if (col > 0) ansi::CursorRight(out_.Bytes(), col);
  }
  col_ = col;
}

void FlowView::ShowThrough(int last_row) {
  if (last_row < row_) return;
  for (;;) {
    UpdateLine(row_);
    if (row_ == last_row) break;
    NextLine();
  }
}

void FlowView::ShowToCursor() {
  ShowThrough(screen_.WhereY());
  if (row_ == screen_.WhereY()) MoveToColumn(screen_.WhereX() - 1);
}

void FlowView::BeforeScroll() {
  if (row_ > 1) return;
  UpdateLine(1);
  NextLine();
}

void FlowView::AfterScroll() {
  if (row_ > 1) --row_;
}

void FlowView::Close() {
  ShowThrough(screen_.LastNonBlankRow());
  if (LineOpen()) NextLine();
}

void FlowView::Finish() {
  ShowThrough(std::max(screen_.LastNonBlankRow(), screen_.WhereY()));
  if (row_ == screen_.WhereY()) MoveToColumn(screen_.WhereX() - 1);
  if (LineOpen()) NextLine();
}

void FlowView::LineEchoed(bool line_end) {
  // The echoed line end took the terminal's cursor to the next line; back
  // up to rewrite the answer's line from the screen.
  if (plain_ && line_end) {
    echoed_ = true;
    return;
  }
  if (line_end) ansi::CursorUp(out_.Bytes(), 1);
  unknown_ = true;
}

}  // namespace vorn
