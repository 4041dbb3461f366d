// The partition plan: what will be copied and how it will be cut.
#pragma once

#include "vorn/console/console.h"
#include "vorn/run/records.h"

namespace vorn {

// InputSize from the open input; a failure ends the run with its message.
void MeasureInput(RunState& state, Console& console);

// EndByte becomes InputSize when it means the end of the file or lies
// beyond it.
void LimitRange(RunSettings& settings, const RunState& state);

// ExtractSize, PieceSize and, when cutting by size, NumPartitions.
// The copy moves whole bytes: the range runs from the whole part of
// BeginByte to the whole part of EndByte, and a piece size with a fraction
// is rounded up to a whole byte. With --at-most, PieceSize is the cap and
// NumPartitions the fewest pieces of at most the cap the range takes.
void MakePlan(RunSettings& settings, RunState& state);

// -W: pieces of nominal size 1 and a search as long as the file.
void ApplyEachOccurrence(RunSettings& settings, RunState& state);

// Places the input at the first byte of the range; a failure ends the run
// with its message. An empty range is not placed: nothing will be read.
void PlaceInput(const RunSettings& settings, RunState& state, Console& console);

}  // namespace vorn
