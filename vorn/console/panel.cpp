// The status panel and the run report.
#include "vorn/console/panel.h"

#include "vorn/console/formats.h"
#include "vorn/console/frame.h"
#include "vorn/console/help.h"

namespace vorn {
namespace {

constexpr int kPanelBottom = 8;
constexpr int kTitleColumn = 68;
constexpr int kLabelColumn = 3;
constexpr int kRightLabelColumn = 45;
constexpr int kReportRow = 10;

// Writes a left-column label and value on the row below the cursor's row.
void NextLeftRow(Console& console, const std::string& text) {
  console.GotoXY(kLabelColumn, console.WhereY() + 1);
  console.Write(text);
}

}  // namespace

void ShowPanelHead(Console& console, const RunSettings& settings, const std::string& name,
                   Real input_size) {
  if (!settings.ShowStatus) return;
  console.ClearScreen();
  DrawBox(console, 1, 1, kScreenCols, kPanelBottom, kDoubleLine);
  console.GotoXY(kTitleColumn, 1);
  console.Write(std::string(" VORN ") + kVersionText + " ");
  console.GotoXY(kLabelColumn, 2);
  console.Write("              Vornping: " + name);
  console.GotoXY(kLabelColumn, 3);
  console.Write("       Input file size: " + CountFormat(input_size));
}

void ShowRange(Console& console, const RunSettings& settings, Real begin_byte, Real end_byte,
               Real input_size) {
  if (!settings.ShowStatus) return;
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
    NextLeftRow(console,
                "  Number of partitions: " + IntegerFormat(static_cast<long long>(num_partitions)));
    NextLeftRow(console, "        Partition size: " + CountFormat(piece_size));
  }
  console.GotoXY(1, kReportRow);
}

int16_t CountColumnFor(const std::string& output_dir) {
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
}

}  // namespace vorn
