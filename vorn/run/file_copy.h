// The file copy: the range of an input that can be measured and positioned
// copied into pieces, each piece's end decided from the few blocks the rules
// look at, its bytes moved by the host's copy.
#pragma once

#include "vorn/console/console.h"
#include "vorn/run/records.h"

namespace vorn {

// Copies the range into numbered pieces, leaving the last piece open for
// WritePieces to finish. Sets RangeEndedEarly when the input held fewer
// bytes than the range. May end the run: a refused piece, a full disk,
// Ctrl-C, or a failed read of the input (through ReportDosError).
void CopyRange(const RunSettings& settings, RunState& state, Console& console);

}  // namespace vorn
