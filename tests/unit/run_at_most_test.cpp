// The rule of --at-most: the room a piece's file leaves for the range, the
// bytes the rule looks at, and where a piece with more bytes left ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "vorn/run/at_most.h"

namespace vorn {
namespace {

// Leaves search at its default; the test of unsearched pieces turns it off itself.
AtMostRule Rule(std::string pattern, int64_t limit, bool after = true, bool fold = true) {
  AtMostRule rule;
  rule.pattern = std::move(pattern);
  rule.search_limit = limit;
  rule.break_after = after;
  rule.ignore_case = fold;
  return rule;
}

// The decision on a piece whose bytes from position 0 on are `bytes`.
AtMostBreak Decide(const AtMostRule& rule, int64_t room, const std::string& bytes) {
  int64_t from = AtMostLookFrom(rule, room);
  // Goes one pattern length past the room, because with -H a string may start right at the room's
  // end: room 6 and "\r\n" in "abcdef\r\ngh" need bytes up to 8. The end of the bytes caps it.
  int64_t to = std::min<int64_t>(static_cast<int64_t>(bytes.size()),
                                 room + static_cast<int64_t>(rule.pattern.size()));
  return DecideAtMost(rule, room, reinterpret_cast<const uint8_t*>(bytes.data()) + from, from,
                      to - from);
}

// With size 100 the end mark takes one byte, leaving 99, and a header of 30 leaves 69. NoCtrlZ
// gives the byte back, hence 70.
TEST(AtMost, RoomCountsTheHeaderAndTheEndMark) {
  RunSettings s;
  s.PartitionSize = Real(int16_t{100});
  EXPECT_EQ(AtMostRoom(s, 0), 99);
  EXPECT_EQ(AtMostRoom(s, 30), 69);
  s.NoCtrlZ = true;
  EXPECT_EQ(AtMostRoom(s, 30), 70);
  // NoCtrlZ is still set, so 100.75 comes to 100: the fraction is dropped.
  s.PartitionSize = Real::FromDouble(100.75);
  EXPECT_EQ(AtMostRoom(s, 0), 100);
}

TEST(AtMost, EndsAfterOrBeforeTheLastStringWithinTheRoom) {
  struct Row {
    const char* what;
    AtMostRule rule;
    int64_t room;
    std::string bytes;
    AtMostBreak expected;
  };
  // In "ab\ncd\nefghijkl" the last LF within the room is at 5, so the piece ends at 6 after it, or
  // at 5 with -H. For the limit, "ab\ncdefghijkl" has its break at 3, which is 7 back from room
  // 10: a limit of 7 takes it, and a limit of 3 ends the piece at the room with not_matched set.
  const Row rows[] = {
      {"after the last string", Rule("\n", 100), 10, "ab\ncd\nefghijkl", {6, false}},
      {"a string ending at the room's end", Rule("\r\n", 100), 6, "abcd\r\nefgh", {6, false}},
      {"a string past the room's end is not in it",
       Rule("\r\n", 100),
       5,
       "ab\r\nd\r\nefgh",
       {4, false}},
      {"before the string with -H", Rule("\n", 100, false), 10, "ab\ncd\nefghijkl", {5, false}},
      {"-H: a string at the room's end", Rule("\r\n", 100, false), 6, "abcdef\r\ngh", {6, false}},
      {"-H: never an empty piece", Rule("\n", 100, false), 4, "\nabcdefg", {4, true}},
      {"the limit back from the room", Rule("\n", 3), 10, "ab\ncdefghijkl", {10, true}},
      {"a break right at the limit", Rule("\n", 7), 10, "ab\ncdefghijkl", {3, false}},
      {"no limit left", Rule("\n", -1), 10, "ab\ncdefghi\njkl", {10, true}},
      {"folded", Rule("xy", 100), 8, "abXYcdefgh", {4, false}},
      {"-C", Rule("xy", 100, true, false), 8, "abXYcdefgh", {8, true}},
      {"an empty string", Rule("", 100), 8, "abcdefghij", {8, true}},
  };
  for (const Row& row : rows) {
    AtMostBreak got = Decide(row.rule, row.room, row.bytes);
    EXPECT_EQ(got.end, row.expected.end) << row.what;
    EXPECT_EQ(got.not_matched, row.expected.not_matched) << row.what;
  }
}

// The look starts at the room itself, so there are no bytes to pass and the pointer may be null.
// not_matched stays false, since no search was asked for.
TEST(AtMost, UnsearchedPiecesEndAtTheRoom) {
  AtMostRule rule = Rule("\n", 100);
  rule.search = false;
  EXPECT_EQ(AtMostLookFrom(rule, 10), 10);
  AtMostBreak got = DecideAtMost(rule, 10, nullptr, 10, 0);
  EXPECT_EQ(got.end, 10);
  EXPECT_FALSE(got.not_matched);
}

// A break after a string 1000 bytes back from the room needs the string's own 2 bytes as well,
// hence 1002; with -H the break is at the string's start and 1000 is enough. A room smaller than
// the reach starts at 0, not below.
TEST(AtMost, LooksOnlyAsFarBackAsTheLimitAllows) {
  EXPECT_EQ(AtMostLookFrom(Rule("\r\n", 1000), 1 << 20), (1 << 20) - 1002);
  EXPECT_EQ(AtMostLookFrom(Rule("\r\n", 1000, false), 1 << 20), (1 << 20) - 1000);
  EXPECT_EQ(AtMostLookFrom(Rule("\r\n", 1000), 500), 0);
}

}  // namespace
}  // namespace vorn
