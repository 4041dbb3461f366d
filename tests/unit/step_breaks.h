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

// What one piece's search met: the return string, or else an LF in the
// bytes it looked at (noted with CR LF for the return string only).
struct SeenPiece {
  int64_t end;
  bool met_string;
  bool met_line_feed;
  friend bool operator==(const SeenPiece&, const SeenPiece&) = default;
  friend void PrintTo(const SeenPiece& p, std::ostream* os) {
    *os << "{" << p.end << (p.met_string ? ", string" : "") << (p.met_line_feed ? ", LF" : "")
        << "}";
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

// The steps through `range`, each piece made told to `record` (its end and
// the state as its last step left it), at most max_pieces of them (the run
// stops at the next); settings and state as the plan left them.
template <typename Piece, typename Record>
std::vector<Piece> StepEach(const RunSettings& settings, RunState state, Console& console,
                            std::string_view range, int64_t max_pieces, Record record) {
  std::vector<Piece> pieces;
  int64_t total = 0;
  state.NeedNewFile = true;
  for (std::size_t at = 0; at < range.size(); at += kBlockSize) {
    std::size_t n = std::min(kBlockSize, range.size() - at);
    std::memcpy(state.CopyBuffer.data(), range.data() + at, n);
    state.BytesRead = static_cast<int16_t>(n);
    state.BufPos = 0;
    while (state.BufPos < state.BytesRead) {
      if (state.NeedNewFile) {
        if (!pieces.empty() || total > 0) pieces.push_back(record(total, state));
        if (static_cast<int64_t>(pieces.size()) >= max_pieces) return pieces;
        state.PieceBytes = Real();
        state.NeedNewFile = false;
        state.SearchedBytes = Real();
        state.NotMatched = false;
        state.SearchMetString = state.SearchMetLineFeed = false;
      }
      DecideWriteCount(settings, state, console);
      state.BufPos = static_cast<int16_t>(state.BufPos + state.WriteCount);
      state.PieceBytes += Real(state.WriteCount);
      total += state.WriteCount;
    }
  }
  if (total > 0) pieces.push_back(record(total, state));
  return pieces;
}

// The pieces the steps make of `range`.
inline std::vector<MadePiece> StepPieces(const RunSettings& settings, const RunState& state,
                                         Console& console, std::string_view range,
                                         int64_t max_pieces) {
  return StepEach<MadePiece>(settings, state, console, range, max_pieces,
                             [](int64_t end, const RunState& s) {
                               return MadePiece{end, s.NotMatched};
                             });
}

// What the searches of the steps' pieces of `range` met, piece by piece: an
// LF counts only in a search that met no return string.
inline std::vector<SeenPiece> StepSeen(const RunSettings& settings, const RunState& state,
                                       Console& console, std::string_view range,
                                       int64_t max_pieces) {
  return StepEach<SeenPiece>(
      settings, state, console, range, max_pieces, [](int64_t end, const RunState& s) {
        return SeenPiece{end, s.SearchMetString, s.SearchMetLineFeed && !s.SearchMetString};
      });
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

// The planner's pieces of `range` through a window of the given size, each
// told to `record`.
template <typename Piece, typename Record>
std::vector<Piece> PlanEach(const RunSettings& settings, const RunState& state,
                            std::string_view range, int64_t max_pieces, std::size_t window_bytes,
                            Record record) {
  MemorySource source(range);
  BreakPlanner planner(settings, state, source, window_bytes);
  std::vector<Piece> pieces;
  int64_t start = 0;
  while (start < planner.RangeSize() && static_cast<int64_t>(pieces.size()) < max_pieces) {
    PieceBreak piece = planner.NextBreak(start);
    if (piece.end <= start) break;
    pieces.push_back(record(piece));
    start = piece.end;
  }
  return pieces;
}

// The pieces the planner makes of `range` through a window of the given size.
inline std::vector<MadePiece> PlannedPieces(const RunSettings& settings, const RunState& state,
                                            std::string_view range, int64_t max_pieces,
                                            std::size_t window_bytes) {
  return PlanEach<MadePiece>(settings, state, range, max_pieces, window_bytes,
                             [](const PieceBreak& p) {
                               return MadePiece{p.end, p.not_matched};
                             });
}

// What the planner's searches of its pieces of `range` met, piece by piece.
inline std::vector<SeenPiece> PlannedSeen(const RunSettings& settings, const RunState& state,
                                          std::string_view range, int64_t max_pieces,
                                          std::size_t window_bytes) {
  return PlanEach<SeenPiece>(settings, state, range, max_pieces, window_bytes,
                             [](const PieceBreak& p) {
                               return SeenPiece{p.end, p.met_string, p.met_line_feed};
                             });
}

}  // namespace vorn::testing
