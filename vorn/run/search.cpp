// The break-point search: where, near a full piece's boundary, it ends.
#include "vorn/run/search.h"

#include <string>

#include "vorn/console/formats.h"
#include "vorn/console/panel.h"

namespace vorn {
namespace {

constexpr int16_t kFullBlock = static_cast<int16_t>(kBlockSize);

uint8_t Fold(uint8_t c) {
  // Only ASCII a-z changes, such as 'a' (97) to 'A' (65); bytes of 128 and above compare as they
  // are.
  return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c;
}

// True when the pattern matches at 0-based index i, or runs off the end of
// a full block after matching every byte the block holds.
bool MatchesAt(const uint8_t* block, int n, int i, std::string_view pattern, bool ignore_case) {
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    // In a 4096-byte block ending in "EN", pattern "END" at i = 4094 gets here with k = 2 and
    // counts as found.
    if (i + static_cast<int>(k) >= n) return n == kFullBlock;
    uint8_t b = block[i + k];
    uint8_t p = static_cast<uint8_t>(pattern[k]);
    if (ignore_case ? Fold(b) != Fold(p) : b != p) return false;
  }
  return true;
}

void DiagnosticPath(const RunSettings& settings, Console& console, const std::string& line) {
  if (settings.DebugMode) console.WriteLn(line);
}

}  // namespace

int16_t SearchBuffer(const uint8_t* block, int16_t bytes_read, int16_t start,
                     std::string_view pattern, bool ignore_case) {
  // Without this test MatchesAt, having nothing to compare, would report a match at start.
  if (pattern.empty()) return 0;
  for (int i = start - 1; i < bytes_read; ++i) {
    if (MatchesAt(block, bytes_read, i, pattern, ignore_case)) return static_cast<int16_t>(i + 1);
  }
  return 0;
}

void FindBreak(const RunSettings& settings, RunState& state, Console& console) {
  const std::string& pattern = settings.ReturnStr;
  // BufPos counts the bytes already used, so the first unused one is at 1-based position BufPos +
  // 1.
  int pos = SearchBuffer(state.CopyBuffer.data(), state.BytesRead,
                         static_cast<int16_t>(state.BufPos + 1), pattern, settings.IgnoreCase);
  // The test of pos keeps 0 meaning "not found".
  if (settings.BreakAfter && pos > 0) {
    pos += static_cast<int>(pattern.size());
    // A match that runs past the block's end breaks before its last byte.
    if (pos > kFullBlock + 1) pos = kFullBlock;
  }
  state.MatchPos = static_cast<int16_t>(pos);
  std::string path;
  if (pos > 0) {
    // With BufPos 10 and pos 15, offset grows by 5 while WriteCount becomes 4: the byte at pos
    // opens the next piece.
    Real offset = state.SearchedBytes + Real(int32_t{pos - state.BufPos});
    state.NeedNewFile = true;
    if (offset <= settings.SearchLimit) {
      state.WriteCount = static_cast<int16_t>(pos - state.BufPos - 1);
      state.NotMatched = false;
      path = "Path 1" + IntegerFormat(state.MatchPos, kDiagnosticField) +
             IntegerFormat(state.BufPos, kDiagnosticField) +
             CountFormat(settings.SearchLimit, kDiagnosticField) +
             CountFormat(state.SearchedBytes, kDiagnosticField);
    } else {
      // The match lies beyond the limit, so the piece ends where it stands and the unused bytes go
      // to the next one.
      state.WriteCount = 0;
      state.NotMatched = true;
      path = "Path 2";
    }
  } else {
    int rest = state.BytesRead - state.BufPos;
    Real offset = state.SearchedBytes + Real(int32_t{rest});
    if (offset <= settings.SearchLimit) {
      state.WriteCount = static_cast<int16_t>(rest);
      // Carried over to the next block's search, so the limit spans blocks; CreateNextPiece resets
      // it.
      state.SearchedBytes += Real(int32_t{rest});
      path = "Path 3";
    } else {
      // Even without a match, the rest would pass the limit, so none of it is taken.
      state.WriteCount = 0;
      state.NeedNewFile = true;
      state.NotMatched = true;
      path = "Path 4";
    }
  }
  DiagnosticPath(settings, console, path);
  DiagnosticPath(settings, console, FlagLine("2 ", state.NotMatched));
}

}  // namespace vorn
