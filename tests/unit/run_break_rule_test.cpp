// The break rule on one block's search: the four paths, the clamp at a full
// block's end and the string not matched.
#include <gtest/gtest.h>

#include <string>

#include "vorn/run/break_rule.h"

namespace vorn {
namespace {

// Checks the break decision as plain arithmetic, with no file, console or search: each row
// supplies the position where a match was already found, and the rule turns it into a path, a
// break position and a byte count. The rows go through DecideBreak and are compared field by
// field. The other tests cover the two ends of that step, how the rule is taken from the run's
// settings and how a decision is printed as a diagnostic line.
struct Decided {
  BreakPath path;
  // Counts from 1 within the block, and is 0 when nothing matched. A match past the limit still
  // reports its position here, although no bytes are written up to it.
  int32_t break_pos;
  // Bytes of this block that join the current piece. On path 1 this is break_pos - 1 - first, so a
  // break at 7 with the search begun at 2 gives 4; on path 3 it is the rest of the block, 4096 -
  // 4000 = 96.
  int32_t write_count;
  bool ends_piece;
  // Stays false on path 3 although nothing was found, because the search is still going on; it
  // turns true once the limit ends the piece.
  bool not_matched;
};

// The rule's settings as a row gives them.
struct Rule {
  // A double, so that a row can give a limit between two whole bytes, such as 4.5.
  double limit;
  std::size_t string_size;
  bool break_after;
};

struct Row {
  const char* what;
  Rule rule;
  BlockSearch block;
  Decided expected;
};

// The match counts from 1, with 0 for none, while first is the number of block bytes before the
// search. A match at 1 with first 0 therefore lies on the search's first byte.
BlockSearch Block(int32_t match, int32_t first, int32_t bytes, double searched = 0) {
  return {match, first, bytes, Real::FromDouble(searched)};
}

TEST(DecideBreak, PathsClampAndNotMatched) {
  using P = BreakPath;
  // The limit is held against searched + break_pos - first, and equality passes: 96 + 5 - 0 = 101
  // is within 101 but past 100. Without a match the block's rest takes the break's place, 100 + 96
  // = 196. The clamp lowers a break after the string to 4096 only when it would exceed 4097: 4095
  // + 2 = 4097 stands, 4096 + 2 = 4098 does not.
  const Row rows[] = {
      // Path 1: the piece ends at the break, within the limit.
      {"after the string", {1000, 2, true}, Block(5, 2, 9), {P::kFound, 7, 4, true, false}},
      {"before the string", {1000, 2, false}, Block(5, 2, 9), {P::kFound, 5, 2, true, false}},
      {"before a string at the search's first byte",
       {1000, 2, false},
       Block(1, 0, 4),
       {P::kFound, 1, 0, true, false}},
      {"a string that ends with a full block",
       {1000, 2, true},
       Block(4095, 4000, 4096),
       {P::kFound, 4097, 96, true, false}},
      {"a string cut by a full block's end breaks before its last byte",
       {1000, 2, true},
       Block(4096, 4000, 4096),
       {P::kFound, 4096, 95, true, false}},
      {"a long string cut by a full block's end",
       {1000, 10, true},
       Block(4090, 4000, 4096),
       {P::kFound, 4096, 95, true, false}},
      {"no clamp before the string",
       {1000, 2, false},
       Block(4096, 4000, 4096),
       {P::kFound, 4096, 95, true, false}},
      {"the byte after the string at the limit",
       {5, 2, true},
       Block(3, 0, 4),
       {P::kFound, 5, 4, true, false}},
      {"the bytes searched before count toward the limit",
       {101, 2, true},
       Block(3, 0, 4, 96),
       {P::kFound, 5, 4, true, false}},
      {"the bytes before the search's first byte do not",
       {5, 2, true},
       Block(13, 10, 20),
       {P::kFound, 15, 4, true, false}},
      // Path 2: a match past the limit ends the piece where the search began.
      {"the byte after the string one past the limit",
       {4, 2, true},
       Block(3, 0, 4),
       {P::kFoundPastLimit, 5, 0, true, true}},
      {"past the limit with the bytes searched before",
       {100, 2, true},
       Block(3, 0, 4, 96),
       {P::kFoundPastLimit, 5, 0, true, true}},
      {"past a fractional limit",
       {4.5, 2, true},
       Block(3, 0, 4),
       {P::kFoundPastLimit, 5, 0, true, true}},
      {"a negative limit takes no match",
       {-1, 2, false},
       Block(1, 0, 4),
       {P::kFoundPastLimit, 1, 0, true, true}},
      // Path 3: no match, the block within the limit; the search goes on.
      {"the rest of the block joins the piece",
       {1000, 2, true},
       Block(0, 4000, 4096),
       {P::kSearchOn, 0, 96, false, false}},
      {"the rest ends at the limit",
       {196, 2, true},
       Block(0, 4000, 4096, 100),
       {P::kSearchOn, 0, 96, false, false}},
      // Path 4: no match, the limit ends within the block.
      {"the limit ends within the block",
       {1000, 2, true},
       Block(0, 0, 2000, 96),
       {P::kLimitReached, 0, 0, true, true}},
      {"the rest one past the limit",
       {195, 2, true},
       Block(0, 4000, 4096, 100),
       {P::kLimitReached, 0, 0, true, true}},
      {"a negative limit with no match",
       {-1, 2, true},
       Block(0, 0, 4096),
       {P::kLimitReached, 0, 0, true, true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    BreakRule rule{Real::FromDouble(row.rule.limit), row.rule.string_size, row.rule.break_after};
    BreakDecision d = DecideBreak(rule, row.block);
    EXPECT_EQ(d.path, row.expected.path);
    EXPECT_EQ(d.break_pos, row.expected.break_pos);
    EXPECT_EQ(d.write_count, row.expected.write_count);
    EXPECT_EQ(d.ends_piece, row.expected.ends_piece);
    EXPECT_EQ(d.not_matched, row.expected.not_matched);
  }
}

TEST(DecideBreak, TakesTheRuleFromTheSettings) {
  RunSettings s;
  // The limit, the string's length and the flag all differ from the defaults the search tests rely
  // on (1000, CR LF, break after), so a setting that was not carried over would show.
  s.SearchLimit = Real(int16_t{77});
  s.ReturnStr = "#:x";
  s.BreakAfter = false;
  BreakRule rule = BreakRule::Of(s);
  EXPECT_EQ(rule.search_limit, Real(int16_t{77}));
  EXPECT_EQ(rule.string_size, 3u);
  EXPECT_FALSE(rule.break_after);
}

TEST(PathLine, NamesThePathAndTheBreakWithinTheLimit) {
  BreakRule rule{Real(int16_t{1000}), 2, true};
  struct LineRow {
    BlockSearch block;
    const char* line;
  };
  // After the path come the break position, the search's first offset, the limit and the bytes
  // searched before. Only path 1 prints these numbers. In the third row 998 + 5 = 1003 passes the
  // limit of 1000, which makes it path 2.
  const LineRow rows[] = {
      {Block(5, 2, 9), "Path 1      7      2   1000      0"},
      {Block(3, 0, 4096, 96), "Path 1      5      0   1000     96"},
      {Block(3, 0, 4096, 998), "Path 2"},
      {Block(0, 4000, 4096), "Path 3"},
      {Block(0, 0, 4096, 96), "Path 4"},
  };
  for (const LineRow& row : rows) {
    EXPECT_EQ(PathLine(rule, row.block, DecideBreak(rule, row.block)), row.line);
  }
  EXPECT_EQ(PathName(BreakPath::kSearchOn), "Path 3");
}

}  // namespace
}  // namespace vorn
