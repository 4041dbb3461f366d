// The step engine: the copy as the rules describe it, one 4096-byte block
// read at a time and one step per decision.
#include "step_engine.h"

#include "step_breaks.h"
#include "vorn/console/frame.h"
#include "vorn/fileio/errors.h"
#include "vorn/fileio/handles.h"
#include "vorn/run/search.h"
#include "vorn/run/writer.h"

namespace vorn::testing {
namespace {

const Real kBlock = Real(int32_t{kBlockSize});

void CopyStep(const RunSettings& settings, RunState& state, Console& console) {
  if (state.NeedNewFile) StartPiece(settings, state, console);
  DecideWriteCount(settings, state, console);
  state.PieceBytes = HandleSeek(state.OutHandle, Real(), kOriginEnd, state.DosError);
  if (state.WriteCount > 0) {
    WriteToPiece(state, console, state.CopyBuffer.data() + state.BufPos,
                 static_cast<uint16_t>(state.WriteCount));
    state.BufPos = static_cast<int16_t>(state.BufPos + state.BytesWritten);
    state.PieceBytes += Real(state.BytesWritten);
    state.TotalWritten += Real(state.BytesWritten);
  }
  PollKeyboard(console);
}

// Reads the next block of the range; a failed read ends the run with its
// message rather than passing for the end of the range.
void ReadBlock(RunState& state, Console& console) {
  state.ReadCount =
      static_cast<int16_t>(RealMin(kBlock, state.ExtractSize - state.TotalRead).Trunc());
  uint16_t got = 0;
  HandleRead(state.InHandle, state.CopyBuffer.data(), static_cast<uint16_t>(state.ReadCount), got,
             state.DosError);
  ReportDosError(console, state.DosError);
  state.BytesRead = static_cast<int16_t>(got);
  state.TotalRead += Real(state.BytesRead);
  state.BufPos = 0;
  PollKeyboard(console);
}

}  // namespace

void StepCopyRange(const RunSettings& settings, RunState& state, Console& console) {
  for (;;) {
    ReadBlock(state, console);
    while (state.BufPos < state.BytesRead) CopyStep(settings, state, console);
    if (state.BytesRead < state.ReadCount) state.RangeEndedEarly = true;
    bool more = state.BytesRead == state.ReadCount && state.TotalRead != state.ExtractSize;
    if (!more) return;
  }
}

}  // namespace vorn::testing
