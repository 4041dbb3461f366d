// Pieces of at most a size (--at-most): where a piece ends so that its
// file, header and end mark included, holds no more than the size.
#include "vorn/run/at_most.h"

#include <algorithm>

#include "vorn/console/messages.h"

namespace vorn {
namespace {

uint8_t Fold(uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c;
}

// The lowest end the search may choose: at most the limit back from the
// room's end, and never an empty piece.
int64_t LowestEnd(const AtMostRule& rule, int64_t room) {
  if (rule.search_limit < 0) return room + 1;
  return std::max<int64_t>(1, room - rule.search_limit);
}

}  // namespace

AtMostRule AtMostRule::Of(const RunSettings& settings) {
  AtMostRule rule;
  rule.pattern = settings.ReturnStr;
  rule.ignore_case = settings.IgnoreCase;
  rule.break_after = settings.BreakAfter;
  rule.search = settings.UseReturn && !settings.ExactBreak;
  // The limit's whole part; one that does not fit is as good as the range.
  double limit = settings.SearchLimit.Value();
  rule.search_limit = limit < 0 ? -1 : static_cast<int64_t>(std::min(limit, 9.0e15));
  return rule;
}

int64_t AtMostRoom(const RunSettings& settings, int64_t header_bytes) {
  // The size is a whole number of bytes: a fraction cannot be filled.
  double cap = settings.PartitionSize.Whole().Value();
  int64_t size = static_cast<int64_t>(std::min(cap, 9.0e15));
  return size - header_bytes - (settings.NoCtrlZ ? 0 : 1);
}

int64_t AtMostLookFrom(const AtMostRule& rule, int64_t room) {
  if (!rule.search) return room;
  int64_t lowest = std::min(LowestEnd(rule, room), room);
  int64_t back = rule.break_after ? static_cast<int64_t>(rule.pattern.size()) : 0;
  return std::max<int64_t>(0, lowest - back);
}

AtMostBreak DecideAtMost(const AtMostRule& rule, int64_t room, const uint8_t* bytes, int64_t from,
                         int64_t count) {
  AtMostBreak decision{room, false};
  if (!rule.search) return decision;
  decision.not_matched = true;
  int64_t size = static_cast<int64_t>(rule.pattern.size());
  if (size == 0) return decision;
  auto matches_at = [&](int64_t at) {
    if (at < from || at + size > from + count) return false;
    for (int64_t k = 0; k < size; ++k) {
      uint8_t b = bytes[at - from + k];
      uint8_t p = static_cast<uint8_t>(rule.pattern[static_cast<std::size_t>(k)]);
      if (rule.ignore_case ? Fold(b) != Fold(p) : b != p) return false;
    }
    return true;
  };
  for (int64_t end = room; end >= LowestEnd(rule, room); --end) {
    int64_t at = rule.break_after ? end - size : end;
    if (at >= 0 && matches_at(at)) return {end, false};
  }
  return decision;
}

void RefuseHeaderWithoutRoom(const RunSettings& settings, const RunState& state, Console& console) {
  if (!settings.AtMost || state.Header.empty()) return;
  int64_t header = static_cast<int64_t>(state.Header.size());
  if (AtMostRoom(settings, header) >= 1) return;
  EndRunWith(console, AtMostNoRoom(settings.PartitionSize.Whole().Trunc64("CopyRange"), header,
                                   !settings.NoCtrlZ));
}

}  // namespace vorn
