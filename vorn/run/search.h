// The break-point search: where, near a full piece's boundary, it ends.
#pragma once

#include <cstdint>
#include <string_view>

#include "vorn/console/console.h"
#include "vorn/run/records.h"

namespace vorn {

// The 1-based position in block[1..bytes_read] at which `pattern` begins,
// trying positions from `start` on; 0 when it is not found. In a full block
// a match cut short by the block's end is accepted on the bytes compared,
// since its rest may follow in the next block; in a shorter block it is not.
// With ignore_case, a-z and A-Z compare equal. An empty pattern is never
// found.
int16_t SearchBuffer(const uint8_t* block, int16_t bytes_read, int16_t start,
                     std::string_view pattern, bool ignore_case);

// One search step of the copy: finds the return string in the block from
// BufPos on and applies DecideBreak's decision, setting MatchPos and
// WriteCount and possibly NeedNewFile, NotMatched and SearchedBytes; notes
// in SearchMetString and SearchMetLineFeed what the block's search met;
// writes the diagnostic lines under -D.
void FindBreak(const RunSettings& settings, RunState& state, Console& console);

}  // namespace vorn
