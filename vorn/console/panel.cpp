// The status panel and the run report.
#include "vorn/console/panel.h"

#include <algorithm>

#include "vorn/console/formats.h"
#include "vorn/console/frame.h"
#include "vorn/console/help.h"
#include "vorn/console/messages.h"

namespace vorn {
namespace {

// Draws a boxed status panel at the top of the screen and, below it, the running report of created
// pieces and their totals. For a file, ShowPanelHead comes first, then ShowRange, ShowExtractSize
// and ShowPlan, because left-hand rows are placed from wherever the cursor was left.
// ShowStreamPanel draws a stream's whole panel in one call. Both paths park the cursor at the
// report row, from which ReportPiece and then ReportTotals write on, lining up their byte counts
// at state.CountColumn.
constexpr int kPanelBottom = 8;
constexpr int kTitleColumn = 68;
constexpr int kLabelColumn = 3;
constexpr int kRightLabelColumn = 45;
constexpr int kReportRow = 10;

// Writes a left-column label and value on the row below the cursor's row.
void NextLeftRow(Console& console, const std::string& text) {
  // The cursor must still be on the last panel row written. With every optional row present, the
  // range ends on row 4, the extracted size takes row 5 and the plan rows 6 and 7, just above the
  // border on row 8.
  console.GotoXY(kLabelColumn, console.WhereY() + 1);
  console.Write(text);
}

void PanelHead(Console& console, const std::string& name, const std::string& size_text) {
  console.ClearScreen();
  DrawBox(console, 1, 1, kScreenCols, kPanelBottom, kDoubleLine);
  // The title overwrites part of the top border, so the box has to be drawn first.
  console.GotoXY(kTitleColumn, 1);
  console.Write(std::string(" VORN ") + kVersionText + " ");
  console.GotoXY(kLabelColumn, 2);
  // Left-hand labels are padded to 24 characters, so from column 3 their values all start at
  // column 27.
  console.Write("              Vornping: " + name);
  console.GotoXY(kLabelColumn, 3);
  console.Write("       Input file size: " + size_text);
}

void PlanRows(Console& console, const std::string& count_text, const std::string& size_text) {
  NextLeftRow(console, "  Number of partitions: " + count_text);
  NextLeftRow(console, "        Partition size: " + size_text);
}

}  // namespace

void ShowPanelHead(Console& console, const RunSettings& settings, const std::string& name,
                   Real input_size) {
  if (!settings.ShowStatus) return;
  PanelHead(console, name, CountFormat(input_size));
}

void ShowRange(Console& console, const RunSettings& settings, Real begin_byte, Real end_byte,
               Real input_size) {
  if (!settings.ShowStatus) return;
  // Bytes count from 1, so 1 through input_size is the whole input and needs no range. The cursor
  // then stays on row 3 and the next left-hand row is 4 instead of 5.
  if (begin_byte == Real(int16_t{1}) && end_byte == input_size) return;
  console.GotoXY(kRightLabelColumn, 3);
  console.Write(" First byte: " + CountFormat(begin_byte));
  console.GotoXY(kRightLabelColumn, 4);
  console.Write("  Last byte: " + CountFormat(end_byte));
}

void ShowExtractSize(Console& console, const RunSettings& settings, Real extract_size,
                     Real input_size) {
  if (!settings.ShowStatus || extract_size == input_size) return;
  NextLeftRow(console, "Size of extracted file: " + CountFormat(extract_size));
}

void ShowPlan(Console& console, const RunSettings& settings, int64_t num_partitions,
              Real piece_size) {
  if (!settings.ShowStatus) return;
  if (!settings.BreakEach) {
    PlanRows(console, IntegerFormat(static_cast<long long>(num_partitions)),
             CountFormat(piece_size));
  }
  // Needed even when BreakEach drops the plan rows, so that the report starts below the box.
  console.GotoXY(1, kReportRow);
}

std::string StreamField(int width) {
  const std::string word = "stream";
  // The signed cast lets a narrow width go negative and be clamped to 0: width 10 gives 4 blanks,
  // width 4 gives none and the word is kept whole.
  int blanks = std::max(0, width - static_cast<int>(word.size()));
  return std::string(static_cast<std::size_t>(blanks), ' ') + word;
}

void ShowStreamPanel(Console& console, const RunSettings& settings, const StreamPanel& panel) {
  if (!settings.ShowStatus) return;
  PanelHead(console, settings.InputFName, StreamField());
  // The start is known even for a stream, so a start other than 1 shows both rows, with "stream"
  // standing in for an unknown end.
  if (settings.BeginByte != Real(int16_t{1}) || panel.end_byte_known) {
    console.GotoXY(kRightLabelColumn, 3);
    console.Write(" First byte: " + CountFormat(settings.BeginByte));
    console.GotoXY(kRightLabelColumn, 4);
    console.Write("  Last byte: " +
                  (panel.end_byte_known ? CountFormat(settings.EndByte) : StreamField()));
  }
  if (!settings.BreakEach) {
    PlanRows(console,
             panel.count_known ? IntegerFormat(static_cast<long long>(settings.NumPartitions))
                               : StreamField(),
             panel.piece_size_known ? CountFormat(panel.piece_size) : StreamField());
  }
  console.GotoXY(1, kReportRow);
}

int16_t CountColumnFor(const std::string& output_dir) {
  // A 10-character directory gives column 29, an empty one 19. The widening leaves room for names
  // that carry the directory.
  return static_cast<int16_t>(output_dir.size() + kCountColumnBase);
}

std::string FlagLine(const char* label, bool not_matched) {
  return std::string(label) + FlagFormat(not_matched);
}

void ReportPiece(Console& console, const RunSettings& settings, const RunState& state,
                 bool final_piece) {
  if (!settings.ShowStatus) return;
  if (settings.DebugMode && !final_piece) console.WriteLn(FlagLine("1 ", state.NotMatched));
  console.Write("Created " + state.OutName);
  // A name that reaches the count column keeps its last characters: the
  // count then follows it directly instead of covering it.
  if (console.WhereX() <= state.CountColumn) console.GotoXY(state.CountColumn, console.WhereY());
  console.Write(CountFormat(state.OutFileSize) + " bytes");
  if (settings.UseReturn && state.NotMatched) console.Write("  (return string not matched)");
  console.WriteLn();
}

void ReportTotals(Console& console, const RunSettings& settings, const RunState& state,
                  int32_t files_written) {
  if (!settings.ShowStatus) return;
  console.WriteLn();
  console.GotoXY(state.CountColumn, console.WhereY());
  console.WriteLn("---------");
  console.Write("Total");
  console.GotoXY(state.CountColumn, console.WhereY());
  console.Write(CountFormat(state.TotalWritten) + " bytes");
  if (!settings.NoCtrlZ) {
    console.Write(" (includes " + std::to_string(files_written) + " EOF marks)");
  }
  console.WriteLn();
  console.GotoXY(state.CountColumn, console.WhereY());
  console.WriteLn("=========");
  if (settings.RecoverySlices > 0) {
    // Every recovery slice is as long as the largest piece file, rounded
    // up to a multiple of 4: the cost a user of -W sees here.
    const int64_t largest = state.LargestPieceFile.Trunc64("ReportTotals");
    // Integer division rounds up: 10 gives 13 / 4 * 4 = 12. A largest size of 0 would give 0, so
    // the slice is held to at least 4. Five slices of 12 make a total of 60.
    const int64_t slice = std::max<int64_t>((largest + 3) / 4 * 4, 4);
    const int64_t total = slice * settings.RecoverySlices;
    console.Write(kRecoveryLabel);
    console.GotoXY(state.CountColumn, console.WhereY());
    console.WriteLn(RecoveryTotal(settings.RecoverySlices, CountFormat(Real(slice), 0),
                                  CountFormat(Real(total))));
  }
}

}  // namespace vorn
