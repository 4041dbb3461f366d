// The break-point search: where, near a full piece's boundary, it ends.
#include "vorn/run/search.h"

#include <algorithm>

#include "vorn/console/panel.h"
#include "vorn/run/break_rule.h"

namespace vorn {
namespace {

constexpr int16_t kFullBlock = static_cast<int16_t>(kBlockSize);

// Only ASCII letters fold: 'a' (97) becomes 65, while bytes from 128 up compare as they are.
uint8_t Fold(uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c;
}

// True when the pattern matches at 0-based index i, or runs off the end of
// a full block after matching every byte the block holds.
bool MatchesAt(const uint8_t* block, int n, int i, std::string_view pattern, bool ignore_case) {
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    // With CR LF sought, a CR at index 4095 of a 4096-byte block matches on that byte alone; as
    // the last of 100 bytes it does not.
    if (i + static_cast<int>(k) >= n) return n == kFullBlock;
    uint8_t b = block[i + k];
    uint8_t p = static_cast<uint8_t>(pattern[k]);
    if (ignore_case ? Fold(b) != Fold(p) : b != p) return false;
  }
  return true;
}

}  // namespace

int16_t SearchBuffer(const uint8_t* block, int16_t bytes_read, int16_t start,
                     std::string_view pattern, bool ignore_case) {
  // Without this test an empty pattern would match at `start`, since MatchesAt would compare
  // nothing and return true.
  if (pattern.empty()) return 0;
  for (int i = start - 1; i < bytes_read; ++i) {
    if (MatchesAt(block, bytes_read, i, pattern, ignore_case)) return static_cast<int16_t>(i + 1);
  }
  return 0;
}

void FindBreak(const RunSettings& settings, RunState& state, Console& console) {
  BlockSearch block;
  // BufPos counts the block's bytes already passed: at 100 the search starts at position 101, and
  // the match still counts from the block's start.
  block.match =
      SearchBuffer(state.CopyBuffer.data(), state.BytesRead, static_cast<int16_t>(state.BufPos + 1),
                   settings.ReturnStr, settings.IgnoreCase);
  block.first = state.BufPos;
  block.bytes = state.BytesRead;
  block.searched = state.SearchedBytes;
  BreakRule rule = BreakRule::Of(settings);
  if (block.match > 0) {
    state.SearchMetString = true;
  } else if (rule.notes_lone_lf && !state.SearchMetLineFeed) {
    // Once an LF is noted, later searches skip this scan; the clamp keeps a negative difference
    // from becoming a huge size_t.
    state.SearchMetLineFeed =
        HoldsLineFeed(state.CopyBuffer.data() + state.BufPos,
                      static_cast<std::size_t>(std::max(0, state.BytesRead - state.BufPos)));
  }
  BreakDecision decision = DecideBreak(rule, block);
  state.MatchPos = static_cast<int16_t>(decision.break_pos);
  state.WriteCount = static_cast<int16_t>(decision.write_count);
  if (decision.ends_piece) {
    state.NeedNewFile = true;
    state.NotMatched = decision.not_matched;
  } else {
    // The piece goes on, and the next search receives this running total as block.searched;
    // NotMatched keeps its earlier value.
    state.SearchedBytes += Real(int32_t{decision.write_count});
  }
  if (!settings.DebugMode) return;
  console.WriteLn(PathLine(rule, block, decision));
  console.WriteLn(FlagLine("2 ", state.NotMatched));
}

}  // namespace vorn
