// Pieces of at most a size (--at-most): where a piece ends so that its
// file, header and end mark included, holds no more than the size.
#pragma once

#include <cstdint>
#include <string>

#include "vorn/console/console.h"
#include "vorn/run/records.h"

namespace vorn {

// The settings the rule reads. Positions count from the piece's first byte
// (0); a piece's end is the position past its last byte.
struct AtMostRule {
  std::string pattern;
  bool ignore_case = true;
  bool break_after = true;
  // False with -X: the piece ends at its room, unsearched.
  bool search = true;
  // How far back from the room's end a break may lie (-L); negative: none.
  int64_t search_limit = 0;

  static AtMostRule Of(const RunSettings& settings);
};

// The range's bytes a piece's file has room for: the size of -S less the
// header the piece begins with (none for the first piece) and the end mark
// (none with -Z). Below 1 when the size leaves no room for a byte.
int64_t AtMostRoom(const RunSettings& settings, int64_t header_bytes);

// The first position whose byte the rule may look at, for a piece with more
// than `room` bytes left; the rule looks at no byte past room + the return
// string's length, less one.
int64_t AtMostLookFrom(const AtMostRule& rule, int64_t room);

struct AtMostBreak {
  int64_t end = 0;
  bool not_matched = false;
};

// The end of a piece that has more than `room` bytes left: right after
// (with -H, right before) the last return string that ends within the
// room, where that end lies at most the search limit back from the room's
// end; else the room's end, the string not matched. `bytes` holds the
// piece's bytes at positions [from, from + count), from AtMostLookFrom on
// and up to room + the string's length (fewer where the range ends first).
AtMostBreak DecideAtMost(const AtMostRule& rule, int64_t room, const uint8_t* bytes, int64_t from,
                         int64_t count);

// With --at-most, a run whose header (once found) leaves the pieces after
// the first no room for a byte of the range ends before any piece is made.
void RefuseHeaderWithoutRoom(const RunSettings& settings, const RunState& state, Console& console);

}  // namespace vorn
