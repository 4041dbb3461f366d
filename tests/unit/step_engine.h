// The step engine: the copy as the rules describe it, one 4096-byte block
// read at a time and one step per decision. The reference the product's
// engine is held to.
#pragma once

#include "vorn/console/console.h"
#include "vorn/run/records.h"

namespace vorn::testing {

// Copies the range block by block, as CopyRange must: reads from the
// input's file position, which PlaceInput set to the range's first byte.
void StepCopyRange(const RunSettings& settings, RunState& state, Console& console);

}  // namespace vorn::testing
