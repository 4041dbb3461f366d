// The pieces of a split with --recovery, decided before the copy: each
// piece's input slice has a constant that depends on every piece's name,
// length and first bytes, so all of them are known before the first byte
// is added.
#pragma once

#include <vector>

#include "vorn/console/console.h"
#include "vorn/recovery/builder.h"
#include "vorn/run/break_plan.h"
#include "vorn/run/records.h"

namespace vorn {

// Every piece of the range as the copy will make it (the planner's ends,
// the header, the end mark): its name, its file's length and the MD5 of
// its file's first bytes, read from `source` (offsets from the range's
// first byte). Planning stops past settings.MaxPieces (the copy stops
// there too, as always); more pieces than a recovery set holds end the run
// before any piece is written.
std::vector<PlannedPiece> PlanPiecesAhead(const RunSettings& settings, const RunState& state,
                                          RangeSource& source, Console& console);

}  // namespace vorn
