// The break planner on ranges held in memory: the pieces the steps make.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "step_breaks.h"
#include "test_console.h"
#include "vorn/run/break_plan.h"

namespace vorn {
namespace {

using testing::MadePiece;
using testing::PlannedPieces;
using testing::StepPieces;

// Runs the planner over byte ranges held in memory and compares the pieces it makes, each an end
// offset with a not-matched flag. A Cut holds one case's options; SettingsFor and StateFor turn it
// straight into the records the planner reads, with no validation or partition plan in between.
// The first test checks results written by hand, the second checks generated cases against
// StepPieces, which applies the rules one step at a time.
constexpr int64_t kUnlimited = 1 << 30;

struct Cut {
  double piece_size;
  double search_limit = 1000;
  const char* pattern = "\r\n";  // a literal: an array of rows holds no string
  bool exact = false;
  bool before = false;
  bool case_matters = false;
};

// Keeps two pairs of flags opposite: string search or exact pieces, and break after or before the
// string.
RunSettings SettingsFor(const Cut& cut) {
  RunSettings s;
  s.SearchLimit = Real::FromDouble(cut.search_limit);
  s.ReturnStr = cut.pattern;
  s.UseReturn = !cut.exact;
  s.ExactBreak = cut.exact;
  s.BreakAfter = !cut.before;
  s.BreakBefore = cut.before;
  s.IgnoreCase = !cut.case_matters;
  return s;
}

RunState StateFor(const Cut& cut, const std::string& range) {
  RunState st;
  st.PieceSize = Real::FromDouble(cut.piece_size);
  st.ExtractSize = Real(static_cast<int64_t>(range.size()));
  return st;
}

std::vector<MadePiece> Planned(const Cut& cut, const std::string& range,
                               std::size_t window = BreakPlanner::kWindowBytes) {
  return PlannedPieces(SettingsFor(cut), StateFor(cut, range), range, kUnlimited, window);
}

std::string X(std::size_t n) {
  return std::string(n, 'x');
}

TEST(BreakPlanner, KeepsTheRulesAtBlockEndsAndTheLimit) {
  struct Row {
    const char* what;
    Cut cut;
    std::string range;
    std::vector<MadePiece> pieces;
  };
  // Ends count from the range's start, not the piece's. With size 5 and limit 8 the boundary is at
  // 5 and the string ends at 12; the search counts from 1, so its break position is 13, and 13 - 5
  // = 8 is just within the limit.
  const Row rows[] = {
      {"a string cut by a full block's end breaks before the block's last byte",
       {100, 5000},
       X(4095) + "\r" + X(10),
       {{4095, false}, {4106, false}}},
      {"a string cut by the end of a shorter block is no match",
       {100, 5000},
       X(4000) + "\r",
       {{4001, false}}},
      {"the limit counts to the end of the string after the boundary",
       {5, 8},
       X(10) + "\r\n" + X(10),
       {{12, false}, {22, false}}},
      {"a string one byte past the limit is not taken",
       {5, 7},
       X(10) + "\r\n" + X(10),
       {{5, true}, {12, false}, {22, false}}},
      {"break-before ends the piece at the string",
       {5, 8, "\r\n", false, true},
       X(10) + "\r\n" + X(10),
       {{10, false}, {22, false}}},
      {"a search past the limit without a match ends at the searched block's start",
       {10, 5000},
       X(9000),
       {{4096, true}, {9000, false}}},
      {"exact pieces ignore the string",
       {4, 1000, "\r\n", true},
       "ab\r\ncd\r\nef",
       {{4, false}, {8, false}, {10, false}}},
      {"case counts only when asked",
       {1, 1000, "aB", false, false, true},
       "xabxaBx",
       {{6, false}, {7, false}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(Planned(row.cut, row.range), row.pieces);
    // A window of a single block must give the same pieces: the window's size may not affect the
    // result.
    EXPECT_EQ(Planned(row.cut, row.range, kBlockSize), row.pieces);
  }
}

// Generated ranges through windows of one to three blocks, so that every
// window edge falls on a block edge the rules look at.
TEST(BreakPlanner, MakesThePiecesOfTheSteps) {
  std::mt19937 rng(4096);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* const patterns[] = {"\r\n", "\r", "aB", "#:x", "ABCDEFGH", "Q", ""};
  testing::TestConsole tc;
  for (int i = 0; i < 3000; ++i) {
    Cut cut;
    cut.pattern = patterns[pick(7)];
    cut.piece_size = pick(3) ? 1 + pick(5000) : 1 + pick(20);
    // A quarter of the limits run from -2 to 7.5, which covers negative, zero and fractional ones;
    // another quarter are 1e12, far beyond the longest range.
    cut.search_limit = pick(4) == 0 ? pick(10) - 2 + 0.5 * pick(2) : pick(3) ? pick(9000) : 1e12;
    cut.exact = pick(6) == 0;
    cut.before = pick(3) == 0;
    cut.case_matters = pick(4) == 0;
    std::string near = std::string("abAB\r\n#:xQ") + cut.pattern;
    // One range in five is exactly 0, 4096 or 8192 bytes, so empty ranges and ends on a block edge
    // come up often.
    std::string range(static_cast<std::size_t>(pick(5) ? pick(30000) : pick(3) * 4096), '.');
    for (char& ch : range) ch = pick(6) == 0 ? near[pick(static_cast<int>(near.size()))] : '.';
    int64_t max_pieces = pick(5) == 0 ? 1 + pick(5) : kUnlimited;
    SCOPED_TRACE("case " + std::to_string(i));
    RunSettings settings = SettingsFor(cut);
    RunState state = StateFor(cut, range);
    // StepPieces works on its own copy of the state, so the planner below starts from the same
    // values.
    std::vector<MadePiece> steps = StepPieces(settings, state, tc.console, range, max_pieces);
    std::size_t window = kBlockSize * (1 + pick(3));
    ASSERT_EQ(PlannedPieces(settings, state, range, max_pieces, window), steps);
  }
}

}  // namespace
}  // namespace vorn
