// The piece writer: the copy of the range into numbered pieces.
#pragma once

#include "vorn/console/console.h"
#include "vorn/run/records.h"

namespace vorn {

// The smaller of two Reals; b when they are equal.
Real RealMin(Real a, Real b);

// The name of piece number `file_num`.
std::string PieceName(const RunSettings& settings, const RunState& state, int32_t file_num);

// Copies the range, block by block, into the pieces; reports each piece and
// the totals, and closes the input and the last piece. May end the run: a
// refused name, too many pieces, an existing piece without -T, a full disk
// or Ctrl-C end it with exit code 1, a file error through ReportDosError.
void WritePieces(RunSettings& settings, RunState& state, Console& console);

}  // namespace vorn
