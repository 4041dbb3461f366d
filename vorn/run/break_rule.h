// The break rule: what the search of one block decides for its piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vorn/base/real.h"
#include "vorn/run/records.h"

namespace vorn {

// The outcome of one block's search, numbered as its diagnostic line names
// it ("Path 1" ... "Path 4").
enum class BreakPath : uint8_t {
  // The break lies within the search limit: the piece ends there.
  kFound = 1,
  // The break lies past the limit: the piece ends where the block's search
  // began, the string not matched.
  kFoundPastLimit = 2,
  // No match, and the block's bytes lie within the limit: they join the
  // piece, and the search goes on in the next block.
  kSearchOn = 3,
  // No match, and the limit ends within the block: the piece ends where the
  // block's search began, the string not matched.
  kLimitReached = 4,
};

// The settings the rule reads: the search limit, the return string's
// length and whether the break comes after the string.
struct BreakRule {
  Real search_limit;
  std::size_t string_size = 0;
  bool break_after = true;
  // The return string is CR LF: a search that meets none notes whether the
  // bytes it looked at held an LF, which the run's closing hint names.
  bool notes_lone_lf = false;

  static BreakRule Of(const RunSettings& settings);
};

// The return string of the lines that end in CR LF, the default one.
inline constexpr char kCrLf[] = "\r\n";

// True when bytes[0..count) hold a line feed.
bool HoldsLineFeed(const uint8_t* bytes, std::size_t count);

// One block's search as its driver saw it. Positions in the block count
// from 1.
struct BlockSearch {
  // Where the return string begins, found from the search's first byte on
  // by the search's rules; 0 when the block holds none.
  int32_t match = 0;
  // The bytes of the block before the search's first byte.
  int32_t first = 0;
  // The bytes the block holds.
  int32_t bytes = 0;
  // The piece's bytes searched in the blocks before this one.
  Real searched;
};

struct BreakDecision {
  BreakPath path = BreakPath::kSearchOn;
  // The position of the byte that begins the next piece: the match, or the
  // byte after the string with break-after; 0 without a match.
  int32_t break_pos = 0;
  // The bytes from the search's first byte on that join the piece.
  int32_t write_count = 0;
  // The piece ends after those bytes.
  bool ends_piece = false;
  // The piece ends because the search gave up at the limit.
  bool not_matched = false;
};

// The rule itself: whether the break the block holds lies within the limit,
// counting the bytes searched before it, or whether the block's bytes do
// when it holds none. Every driver of the search decides through this one
// function.
BreakDecision DecideBreak(const BreakRule& rule, const BlockSearch& block);

// "Path 1" ... "Path 4".
std::string PathName(BreakPath path);

// The diagnostic line of a decision: its path's name, and for a break
// within the limit the break's position, the bytes before the search's
// first byte, the limit and the bytes searched before.
std::string PathLine(const BreakRule& rule, const BlockSearch& block,
                     const BreakDecision& decision);

}  // namespace vorn
