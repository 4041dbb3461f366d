// The stream copy: the split of an input read as a stream, in one pass, in
// order, with no size.
#pragma once

#include "vorn/console/console.h"
#include "vorn/run/records.h"

namespace vorn {

// Splits the open input, which can be neither measured nor positioned:
// the plan without a size, the stream's panel, then the pieces. A split
// whose pieces hang on the size (-P with more than one piece, and the
// default of two) is refused before anything is written, with exit code 1.
void SplitStream(RunSettings& settings, RunState& state, Console& console);

// Copies the range from the stream into the pieces by the copy's steps,
// block by block as they are read; the bytes before the range are read and
// dropped. Leaves the last piece open, as CopyRange does.
void CopyStream(const RunSettings& settings, RunState& state, Console& console);

}  // namespace vorn
