// The partition plan: what will be copied and how it will be cut.
#include "vorn/run/plan.h"

#include <cmath>

#include "vorn/fileio/errors.h"
#include "vorn/fileio/handles.h"
#include "vorn/run/at_most.h"

namespace vorn {
namespace {

const Real kOne = Real(int16_t{1});

// q rounded up to a whole number: its whole part, plus 1 for a fraction.
Real RoundUp(Real q) {
  return q.HasFraction() ? q.Whole() + kOne : q;
}

}  // namespace

void MeasureInput(RunState& state, Console& console) {
  state.InputSize = HandleSeek(state.InHandle, Real(), kOriginEnd, state.DosError);
  ReportDosError(console, state.DosError);
}

void LimitRange(RunSettings& settings, const RunState& state) {
  if (EndsAtEndOfFile(settings) || settings.EndByte > state.InputSize) {
    settings.EndByte = state.InputSize;
  }
}

void MakePlan(RunSettings& settings, RunState& state) {
  state.ExtractSize = settings.EndByte.Whole() - settings.BeginByte.Whole() + kOne;
  if (settings.UsePartitions) {
    state.PieceSize = RoundUp(state.ExtractSize / Real(settings.NumPartitions));
  } else {
    // A size below one byte still makes pieces of one byte.
    state.PieceSize = settings.PartitionSize < kOne ? kOne : RoundUp(settings.PartitionSize);
    // --at-most: each piece holds at most its room of the range's bytes, so
    // the count is the fewest pieces the range takes (the header, found
    // later, is not counted).
    Real share = settings.AtMost ? Real(AtMostRoom(settings, 0)) : state.PieceSize;
    settings.NumPartitions = RoundUp(state.ExtractSize / share).Trunc64("MakePlan");
  }
}

void ApplyEachOccurrence(RunSettings& settings, RunState& state) {
  if (!settings.BreakEach) return;
  // -W overrides -X: its pieces end at the return string, as the help says,
  // rather than after every byte.
  settings.UseReturn = true;
  settings.ExactBreak = false;
  settings.UsePartitions = true;
  settings.UseSize = false;
  settings.PartitionSize = kOne;
  state.PieceSize = kOne;
  settings.SearchLimit = state.InputSize;
}

void PlaceInput(const RunSettings& settings, RunState& state, Console& console) {
  if (state.ExtractSize <= Real()) return;
  HandleSeek(state.InHandle, settings.BeginByte - kOne, kOriginStart, state.DosError);
  ReportDosError(console, state.DosError);
}

}  // namespace vorn
