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
using testing::PlannedSeen;
using testing::SeenPiece;
using testing::StepPieces;
using testing::StepSeen;

// Stands for no cap on the number of pieces.
constexpr int64_t kUnlimited = 1 << 30;

// One row's settings, with defaults that let a row name just what it changes. piece_size comes
// first and has no default.
struct Cut {
  double piece_size;
  double search_limit = 1000;
  const char* pattern = "\r\n";  // a literal: an array of rows holds no string
  bool exact = false;
  bool before = false;
  bool case_matters = false;
};

// Derives both flags of each pair from one bool, so UseReturn and ExactBreak, or BreakAfter and
// BreakBefore, are never set together.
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

// ExtractSize is the length of the whole range, so the pieces run to its last byte.
RunState StateFor(const Cut& cut, const std::string& range) {
  RunState st;
  st.PieceSize = Real::FromDouble(cut.piece_size);
  st.ExtractSize = Real(static_cast<int64_t>(range.size()));
  return st;
}

// The window is how much of the range the planner holds at a time; it may change how the bytes are
// read but not where the pieces end.
std::vector<MadePiece> Planned(const Cut& cut, const std::string& range,
                               std::size_t window = BreakPlanner::kWindowBytes) {
  return PlannedPieces(SettingsFor(cut), StateFor(cut, range), range, kUnlimited, window);
}

std::string X(std::size_t n) {
  return std::string(n, 'x');
}

// Each expected piece is its end position in the range, not its length, and whether the search
// failed within the limit.
TEST(BreakPlanner, KeepsTheRulesAtBlockEndsAndTheLimit) {
  struct Row {
    const char* what;
    Cut cut;
    std::string range;
    std::vector<MadePiece> pieces;
  };
  // For the limit, take size 5 and "\r\n" as bytes 11 and 12, counting from 1. Bytes 5 to 12 are 8
  // bytes, so a limit of 8 takes the string and 7 does not: that piece ends at 5, and the next,
  // with its boundary at 10, ends at 12. With 9000 plain bytes, size 10 and limit 5000, the search
  // gives up at 5010, in the second block, so the piece ends at that block's start, 4096.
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
  // Run twice, with the default window and with a window of a single block, since the same pieces
  // must come out of both.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(Planned(row.cut, row.range), row.pieces);
    EXPECT_EQ(Planned(row.cut, row.range, kBlockSize), row.pieces);
  }
}

// Generated ranges through windows of one to three blocks, so that every
// window edge falls on a block edge the rules look at.
TEST(BreakPlanner, MakesThePiecesOfTheSteps) {
  // The fixed seed and the plain remainder in pick make case i the same in each run, so the number
  // in a failure's trace is enough to find it again.
  std::mt19937 rng(4096);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* const patterns[] = {"\r\n", "\r", "aB", "#:x", "ABCDEFGH", "Q", ""};
  testing::TestConsole tc;
  for (int i = 0; i < 3000; ++i) {
    Cut cut;
    cut.pattern = patterns[pick(7)];
    cut.piece_size = pick(3) ? 1 + pick(5000) : 1 + pick(20);
    // A quarter of the limits run from -2 to 7.5 in halves, which covers negative and fractional
    // ones. Most of the others are below 9000, and the rest, 1e12, lie beyond any range made here.
    cut.search_limit = pick(4) == 0 ? pick(10) - 2 + 0.5 * pick(2) : pick(3) ? pick(9000) : 1e12;
    cut.exact = pick(6) == 0;
    cut.before = pick(3) == 0;
    cut.case_matters = pick(4) == 0;
    // Holds single bytes and other-case forms of the patterns besides the pattern itself, so that
    // near misses and partly matched strings turn up often.
    std::string near = std::string("abAB\r\n#:xQ") + cut.pattern;
    // One range in five is exactly 0, 1 or 2 blocks long, which covers the empty range and an end
    // right on a block edge.
    std::string range(static_cast<std::size_t>(pick(5) ? pick(30000) : pick(3) * 4096), '.');
    for (char& ch : range) ch = pick(6) == 0 ? near[pick(static_cast<int>(near.size()))] : '.';
    int64_t max_pieces = pick(5) == 0 ? 1 + pick(5) : kUnlimited;
    SCOPED_TRACE("case " + std::to_string(i));
    RunSettings settings = SettingsFor(cut);
    RunState state = StateFor(cut, range);
    // The step-by-step run gives the expected pieces; the planner has to match it, also where
    // max_pieces cuts the list short.
    std::vector<MadePiece> steps = StepPieces(settings, state, tc.console, range, max_pieces);
    std::size_t window = kBlockSize * (1 + pick(3));
    ASSERT_EQ(PlannedPieces(settings, state, range, max_pieces, window), steps);
  }
}

// What each piece's search met, which the run's closing hint goes by: the
// steps and the planner note the same, piece by piece, also where a window
// or a block ends inside the bytes searched.
TEST(BreakPlanner, NotesWhatEachSearchMet) {
  // A SeenPiece is the end position, whether the search met the string, and whether it met an LF
  // but not the string.
  struct Row {
    const char* what;
    Cut cut;
    std::string range;
    std::vector<SeenPiece> pieces;
  };
  // A line is 18 bytes, 7200 in all. With "\n" as the string, the first end from 3000 on is 167 *
  // 18 = 3006, and the next from 6006 on is 334 * 18 = 6012.
  const std::string lf_lines = [] {
    std::string r;
    for (int i = 0; i < 400; ++i) r += "a line of LF text\n";
    return r;
  }();
  // Meeting the string is not the same as breaking at it. With size 10 and limit 5, "\r\n" ends at
  // 22: the first search meets it too far on and ends the piece at 10, yet notes it, and the
  // second, from 20, breaks there. An LF at 4500 goes unseen from boundary 4000, whose search
  // stays in the first block, and from 8000, which is already past it.
  const Row rows[] = {
      {"LF lines: every search meets an LF, none CR LF; the last piece has no search",
       {3000},
       lf_lines,
       {{3000, false, true}, {6000, false, true}, {7200, false, false}}},
      {"LF lines with -n$0A: the string met, no LF noted",
       {3000, 1000, "\n"},
       lf_lines,
       {{3006, true, false}, {6012, true, false}, {7200, false, false}}},
      {"CR LF met past the limit, then within it",
       {10, 5},
       X(20) + "\r\n" + X(4),
       {{10, true, false}, {22, true, false}, {26, false, false}}},
      {"an LF before the boundary or past the blocks searched is not seen",
       {4000, 5},
       X(4500) + "\n" + X(3700),
       {{4000, false, false}, {8000, false, false}, {8201, false, false}}},
      {"an LF alone in the second block searched",
       {10, 5000},
       X(4100) + "\n" + X(2000),
       {{4096, false, true}, {6101, false, false}}},
      {"an LF before CR LF in one search: the string counts",
       {10},
       X(12) + "\n" + X(3) + "\r\n" + X(30),
       {{18, true, false}, {48, false, false}}},
  };

  // A search may run over a window's edge, so the notes are compared through the single-block
  // window as well.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RunSettings settings = SettingsFor(row.cut);
    RunState state = StateFor(row.cut, row.range);
    testing::TestConsole tc;
    EXPECT_EQ(StepSeen(settings, state, tc.console, row.range, kUnlimited), row.pieces);
    EXPECT_EQ(PlannedSeen(settings, state, row.range, kUnlimited, BreakPlanner::kWindowBytes),
              row.pieces);
    EXPECT_EQ(PlannedSeen(settings, state, row.range, kUnlimited, kBlockSize), row.pieces);
  }
}

// Generated ranges of CR, LF and CR LF among other bytes: the planner's
// notes are the steps', through windows of one to three blocks.
TEST(BreakPlanner, NotesWhatTheStepsNote) {
  std::mt19937 rng(1310);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // "\r\n" is listed twice, so about half of the cases search for it.
  const char* const patterns[] = {"\r\n", "\r\n", "\n", "\r"};
  testing::TestConsole tc;
  for (int i = 0; i < 2000; ++i) {
    Cut cut;
    cut.pattern = patterns[pick(4)];
    cut.piece_size = 1 + pick(5000);
    cut.search_limit = pick(3) ? pick(9000) : 1e12;
    cut.before = pick(3) == 0;
    // One byte in density is a CR or LF: at 1 the range is nothing else, and near 3000 many
    // searches meet none.
    const int density = 1 + pick(3000);
    std::string range(static_cast<std::size_t>(pick(40000)), '.');
    for (char& ch : range) {
      // Picks CR once in three and LF twice, so a CR LF comes about only where the two happen to
      // fall side by side.
      if (pick(density) == 0) ch = "\r\n\n"[pick(3)];
    }
    SCOPED_TRACE("case " + std::to_string(i));
    RunSettings settings = SettingsFor(cut);
    RunState state = StateFor(cut, range);
    std::vector<SeenPiece> steps = StepSeen(settings, state, tc.console, range, kUnlimited);
    std::size_t window = kBlockSize * (1 + pick(3));
    ASSERT_EQ(PlannedSeen(settings, state, range, kUnlimited, window), steps);
  }
}

}  // namespace
}  // namespace vorn
