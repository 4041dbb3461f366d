// The pieces a split with --recovery decides before its copy: each piece's
// name, its file's length (header, bytes, end mark) and the MD5 of its
// file's first 16 KiB, as the copy will write them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "step_breaks.h"
#include "test_console.h"
#include "vorn/manifest/sha256.h"
#include "vorn/recovery/par2_set.h"
#include "vorn/run/recovery_plan.h"

namespace vorn {
namespace {

struct Expected {
  std::string name;
  std::string file;  // the piece's file as written
};

struct PlanCase {
  const char* label;
  std::size_t range_bytes;
  int64_t piece_size;
  std::string header;  // every piece after the first begins with it
  bool end_marks;
  int16_t max_pieces;
  std::vector<std::pair<std::size_t, std::size_t>> pieces;  // range offset, bytes
};

TEST(RecoveryPlan, EachPieceIsKnownAheadAsTheCopyWritesIt) {
  std::string what, why;
  if (!Sha256Available(what, why)) GTEST_SKIP() << what << ": " << why;
  const PlanCase cases[] = {
      {"header and end marks, a last piece shorter than 16 KiB",
       50000,
       20000,
       "HDR\r\n",
       true,
       256,
       {{0, 20000}, {20000, 20000}, {40000, 10000}}},
      {"no end marks, pieces shorter than 16 KiB",
       9000,
       4000,
       "",
       false,
       256,
       {{0, 4000}, {4000, 4000}, {8000, 1000}}},
      {"planning stops where -M stops the copy",
       9000,
       1000,
       "",
       true,
       2,
       {{0, 1000}, {1000, 1000}}},
  };
  std::mt19937 random(7);
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::string range(c.range_bytes, '\0');
    for (char& b : range) b = static_cast<char>(random());
    RunSettings settings;
    settings.UseReturn = false;
    settings.ExactBreak = true;
    settings.NoCtrlZ = !c.end_marks;
    settings.MaxPieces = c.max_pieces;
    settings.HeaderLines = c.header.empty() ? 0 : 1;
    RunState state;
    state.PieceSize = Real(c.piece_size);
    state.ExtractSize = Real(static_cast<int64_t>(range.size()));
    state.Stem = "REC";
    state.Header = c.header;
    testing::MemorySource source(range);
    testing::TestConsole tc;
    std::vector<PlannedPiece> planned = PlanPiecesAhead(settings, state, source, tc.console);
    ASSERT_EQ(planned.size(), c.pieces.size());
    for (std::size_t k = 0; k < planned.size(); ++k) {
      SCOPED_TRACE(k);
      std::string file = (k == 0 ? "" : c.header) +
                         range.substr(c.pieces[k].first, c.pieces[k].second) +
                         (c.end_marks ? "\x1a" : "");
      EXPECT_EQ(planned[k].name, "REC." + std::to_string(k + 1));
      EXPECT_EQ(planned[k].length, file.size());
      std::string first = file.substr(0, par2::kFirstBytesHashed);
      EXPECT_EQ(planned[k].first_bytes, Md5Of(first.data(), first.size()));
    }
  }
}

}  // namespace
}  // namespace vorn
