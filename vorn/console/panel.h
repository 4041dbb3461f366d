// The status panel and the run report: what a split run shows while it works.
#pragma once

#include <cstdint>
#include <string>

#include "vorn/console/console.h"
#include "vorn/console/formats.h"
#include "vorn/run/records.h"

namespace vorn {

constexpr int kCountColumnBase = 19;

// Each operation writes nothing when ShowStatus is false.
void ShowPanelHead(Console& console, const RunSettings& settings, const std::string& name,
                   Real input_size);
void ShowRange(Console& console, const RunSettings& settings, Real begin_byte, Real end_byte,
               Real input_size);
void ShowExtractSize(Console& console, const RunSettings& settings, Real extract_size,
                     Real input_size);
void ShowPlan(Console& console, const RunSettings& settings, int64_t num_partitions,
              Real piece_size);

// The word a field shows for a value that only a stream's end would tell,
// right-aligned in the field's width.
std::string StreamField(int width = kPanelField);

// What the panel of a stream input knows before the stream has ended.
struct StreamPanel {
  bool end_byte_known = false;    // -E named the last byte
  bool count_known = false;       // the number of pieces does not hang on the size
  bool piece_size_known = false;  // nor does the piece size
  Real piece_size;
};

// The panel of an input read as a stream: the layout of a file's panel,
// with the word "stream" for its size and for every other value that hangs
// on it; no extracted-size row.
void ShowStreamPanel(Console& console, const RunSettings& settings, const StreamPanel& panel);

// The screen column of the report's byte counts, from the final OutputDir.
int16_t CountColumnFor(const std::string& output_dir);

// One "Created " line for a finished piece; before it, in diagnostic mode and
// for every piece but the last, the "1 " line.
void ReportPiece(Console& console, const RunSettings& settings, const RunState& state,
                 bool final_piece);
// The totals block after the last piece.
void ReportTotals(Console& console, const RunSettings& settings, const RunState& state,
                  int32_t files_written);

// The diagnostic line "1 " or "2 " with NotMatched.
std::string FlagLine(const char* label, bool not_matched);

}  // namespace vorn
