// The step engine's rules on a range held in memory: the pieces it would
// make, without files. Shared by the unit tests and the fuzz target.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string_view>
#include <vector>

#include "vorn/console/console.h"
#include "vorn/run/break_plan.h"
#include "vorn/run/records.h"
#include "vorn/run/search.h"

namespace vorn::testing {

struct MadePiece {
  int64_t end;
  bool not_matched;
  friend bool operator==(const MadePiece&, const MadePiece&) = default;
  friend void PrintTo(const MadePiece& p, std::ostream* os) {
    *os << "{" << p.end << (p.not_matched ? ", not matched}" : "}");
  }
};

// How many bytes of the block go into the current piece in this step: the
// fill, the rest of the block, or what the search decides.
inline void DecideWriteCount(const RunSettings& settings, RunState& state, Console& console) {
  int rest = state.BytesRead - state.BufPos;
  if (Real(int32_t{rest}) + state.PieceBytes < state.PieceSize) {
    state.WriteCount = static_cast<int16_t>(rest);
  } else if (settings.UseReturn && state.PieceBytes >= state.PieceSize) {
    FindBreak(settings, state, console);
  } else {
    state.WriteCount = static_cast<int16_t>((state.PieceSize - state.PieceBytes).Trunc());
    if (settings.ExactBreak) state.NeedNewFile = true;
  }
}

// The pieces the steps make of `range`, at most max_pieces of them (the
// run stops at the next); settings and state as the plan left them.
inline std::vector<MadePiece> StepPieces(const RunSettings& settings, RunState state,
                                         Console& console, std::string_view range,
                                         int64_t max_pieces) {
  std::vector<MadePiece> pieces;
  int64_t total = 0;
  state.NeedNewFile = true;
  for (std::size_t at = 0; at < range.size(); at += kBlockSize) {
    std::size_t n = std::min(kBlockSize, range.size() - at);
    std::memcpy(state.CopyBuffer.data(), range.data() + at, n);
    state.BytesRead = static_cast<int16_t>(n);
    state.BufPos = 0;
    while (state.BufPos < state.BytesRead) {
      if (state.NeedNewFile) {
        if (!pieces.empty() || total > 0) pieces.push_back({total, state.NotMatched});
        if (static_cast<int64_t>(pieces.size()) >= max_pieces) return pieces;
        state.PieceBytes = Real();
        state.NeedNewFile = false;
        state.SearchedBytes = Real();
        state.NotMatched = false;
      }
      DecideWriteCount(settings, state, console);
      state.BufPos = static_cast<int16_t>(state.BufPos + state.WriteCount);
      state.PieceBytes += Real(state.WriteCount);
      total += state.WriteCount;
    }
  }
  if (total > 0) pieces.push_back({total, state.NotMatched});
  return pieces;
}

// A range held in memory, as the planner's source.
class MemorySource : public RangeSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t Read(int64_t offset, uint8_t* buffer, std::size_t count) override {
    std::size_t from = static_cast<std::size_t>(offset);
    if (from >= bytes_.size()) return 0;
    std::size_t n = std::min(count, bytes_.size() - from);
    std::memcpy(buffer, bytes_.data() + from, n);
    return n;
  }

 private:
  std::string_view bytes_;
};

// The pieces the planner makes of `range` through a window of the given size.
inline std::vector<MadePiece> PlannedPieces(const RunSettings& settings, const RunState& state,
                                            std::string_view range, int64_t max_pieces,
                                            std::size_t window_bytes) {
  MemorySource source(range);
  BreakPlanner planner(settings, state, source, window_bytes);
  std::vector<MadePiece> pieces;
  int64_t start = 0;
  while (start < planner.RangeSize() && static_cast<int64_t>(pieces.size()) < max_pieces) {
    PieceBreak piece = planner.NextBreak(start);
    if (piece.end <= start) break;
    pieces.push_back({piece.end, piece.not_matched});
    start = piece.end;
  }
  return pieces;
}

}  // namespace vorn::testing
