// The header of --header: the range's first bytes through its Nth return
// string, which every piece after the first begins with.
#include "vorn/run/header.h"

#include <algorithm>
#include <string>

#include "vorn/run/break_rule.h"

namespace vorn {
namespace {

// Measures the header by searching forward from the range's start, one return string after
// another. TakeHeader stores the bytes up to that point, and HeaderMissing searches the same bytes
// again to choose the refusal's lines.
uint8_t Fold(uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c;
}

}  // namespace

std::size_t HeaderLength(const uint8_t* bytes, std::size_t count, std::string_view return_str,
                         bool ignore_case, int lines) {
  if (return_str.empty() || lines < 1) return 0;
  auto same = [ignore_case](uint8_t b, char p) {
    uint8_t q = static_cast<uint8_t>(p);
    return ignore_case ? Fold(b) == Fold(q) : b == q;
  };
  const uint8_t* at = bytes;
  const uint8_t* end = bytes + count;
  for (int found = 0; found < lines; ++found) {
    at = std::search(at, end, return_str.begin(), return_str.end(), same);
    if (at == end) return 0;
    // Stepping over the whole match keeps occurrences from overlapping: with "AA" in "AAAB" and
    // lines = 2, the first ends at 2, "AB" holds no second, and the result is 0.
    at += return_str.size();
  }
  return static_cast<std::size_t>(at - bytes);
}

bool TakeHeader(const RunSettings& settings, RunState& state, const uint8_t* bytes,
                std::size_t count) {
  std::size_t length = HeaderLength(bytes, std::min(count, kHeaderSearchBytes), settings.ReturnStr,
                                    settings.IgnoreCase, settings.HeaderLines);
  // When too few are found the length is 0, so this empties the header.
  state.Header.assign(reinterpret_cast<const char*>(bytes), length);
  return length > 0;
}

Lines HeaderMissing(const RunSettings& settings, const uint8_t* bytes, std::size_t count) {
  std::size_t looked_at = std::min(count, kHeaderSearchBytes);
  // Asks for one return string, not HeaderLines: input with one CR LF where three were wanted gets
  // no hint.
  bool lone_lf = BreakRule::Of(settings).notes_lone_lf &&
                 HeaderLength(bytes, looked_at, settings.ReturnStr, settings.IgnoreCase, 1) == 0 &&
                 HoldsLineFeed(bytes, looked_at);
  return {HeaderNotFound(settings.HeaderLines), lone_lf ? kLinesEndInLineFeed : ""};
}

}  // namespace vorn
