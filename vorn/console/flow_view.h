// The screen's rows shown one after another in the terminal's ordinary
// flow, as any command-line program's lines appear under the prompt.
#pragma once

#include <string>

#include "vorn/console/screen.h"
#include "vorn/console/terminal_output.h"

namespace vorn {

// Keeps the terminal's current line in step with one row of the screen
// (the "line row"): rows above it are done, and the line is only ever
// rewritten or left for the next one, so the terminal never has to be
// cleared or addressed absolutely.
class FlowView {
 public:
  FlowView(const ScreenModel& screen, TerminalOutput& out) : screen_(screen), out_(out) {}

  // The terminal's cursor stands at the start of a fresh line, row 1's.
  void Restart();
  // Shows the rows from the line row down to `last_row`; the terminal's
  // cursor ends on last_row's line, after its text.
  void ShowThrough(int last_row);
  // ShowThrough the screen's cursor row, then the terminal's cursor to the
  // screen's cursor column.
  void ShowToCursor();
  // Row 1 is about to leave the screen: it is shown first if it is not yet.
  void BeforeScroll();
  void AfterScroll();
  // Shows every row still to come (through the last one holding text) and
  // leaves the terminal's cursor at the start of the next line.
  void Close();
  // Shows everything as Close does, but a cursor at the start of an empty
  // row needs no further line.
  void Finish();
  // The terminal has echoed a typed line on the line row (and its line end
  // when `line_end`): the line's content is no longer known exactly.
  void LineEchoed(bool line_end);
  // Something outside vorn may have written on the line (after a stop).
  void LineUnknown() { unknown_ = true; }
  // True when the terminal's cursor is not at the start of an empty line.
  bool LineOpen() const { return col_ > 0 || !shown_.empty(); }
  // A terminal that cannot place its cursor: lines are written with
  // characters, carriage returns and line feeds alone, never an escape
  // sequence.
  void SetPlain() { plain_ = true; }

 private:
  // The cells of `row` to show: its text, and on the cursor's row the blanks
  // up to the cursor.
  std::string Wanted(int row) const;
  void UpdateLine(int row);
  void NextLine();
  void MoveToColumn(int col);
  void WriteCells(const std::string& cells, std::size_t from);
  // The plain way to make the line show `wanted`: append, or write the
  // line again from its start, blanking what was longer.
  void RewritePlain(const std::string& wanted);

  const ScreenModel& screen_;
  TerminalOutput& out_;
  int row_ = 1;
  // The cells shown on the terminal's line, and the cursor's offset in it.
  std::string shown_;
  int col_ = 0;
  bool unknown_ = false;
  bool plain_ = false;
  // Plain: the terminal has echoed the line row and its line end itself.
  bool echoed_ = false;
};

}  // namespace vorn
