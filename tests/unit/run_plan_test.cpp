// The partition plan's arithmetic.
#include <gtest/gtest.h>

#include "vorn/run/plan.h"

namespace vorn {
namespace {

Real R(double v) {
  return Real::FromDouble(v);
}

struct Planned {
  RunSettings s;
  RunState st;
};

// Plans a file of `size` bytes for settings already validated.
Planned Plan(double size, RunSettings s) {
  Planned p{s, {}};
  p.st.InputSize = R(size);
  LimitRange(p.s, p.st);
  MakePlan(p.s, p.st);
  ApplyEachOccurrence(p.s, p.st);
  return p;
}

RunSettings Pieces(int n, double begin = 1, double end = 99999999) {
  RunSettings s;
  s.NumPartitions = n;
  s.BeginByte = R(begin);
  s.EndByte = R(end);
  return s;
}

RunSettings Size(double size, double begin = 1, double end = 99999999) {
  RunSettings s = Pieces(1, begin, end);
  s.UseSize = true;
  s.UsePartitions = false;
  s.PartitionSize = R(size);
  return s;
}

TEST(Plan, ByNumberOfPieces) {
  struct Case {
    double file;
    RunSettings s;
    double extract, piece;
  };
  const Case cases[] = {
      {1001, Pieces(2), 1001, 501},
      {10, Pieces(3), 10, 4},
      {10, Pieces(6), 10, 2},
      {10, Pieces(20), 10, 1},
      {5000, Pieces(2, 1, 2000), 2000, 1000},
      {9000, Pieces(2, 3000, 3999), 1000, 500},
      {100, Pieces(2, 1, 500), 100, 50},          // -E beyond the end
      {6e9, Pieces(2), 6e9, 3e9},                 // files beyond 4 GiB are exact
      {5e9, Pieces(1, 2e8), 48e8 + 1, 48e8 + 1},  // the default end after 99999999
      {5e9, Pieces(1, 2e8, 3e8), 1e8 + 1, 1e8 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Planned p = Plan(c.file, c.s);
    EXPECT_EQ(p.st.ExtractSize, R(c.extract));
    EXPECT_EQ(p.st.PieceSize, R(c.piece));
  }
}

TEST(Plan, EndOfFileSentinelMeansTheEndEvenForHugeFiles) {
  Planned p = Plan(2e8, Pieces(2));
  EXPECT_EQ(p.s.EndByte, R(2e8));
  EXPECT_EQ(p.st.ExtractSize, R(2e8));
}

TEST(Plan, BySize) {
  struct Case {
    double file;
    RunSettings s;
    int64_t pieces;
    double piece;
  };
  const Case cases[] = {
      {5000, Size(2000), 3, 2000},
      {9000, Size(2000, 1001, 4000), 2, 2000},
      {5000, Size(8000), 1, 8000},
      {10, Size(2.5), 4, 3},         // a fraction is rounded up to a whole byte
      {10, Size(0.25), 10, 1},       // below one byte: pieces of one byte
      {100000, Size(1), 100000, 1},  // a count beyond 16 bits is kept whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Planned p = Plan(c.file, c.s);
    EXPECT_EQ(p.s.NumPartitions, c.pieces);
    EXPECT_EQ(p.st.PieceSize, R(c.piece));
  }
}

TEST(Plan, FractionalRangeIsWholeBytes) {
  Planned p = Plan(100, Pieces(1, 1.5, 10.7));
  EXPECT_EQ(p.st.ExtractSize, R(10));
  EXPECT_EQ(p.s.BeginByte, R(1.5));  // shown as given
}

TEST(Plan, EmptyRanges) {
  EXPECT_EQ(Plan(0, Pieces(2)).st.ExtractSize, R(0));
  EXPECT_EQ(Plan(100, Pieces(1, 150)).st.ExtractSize, R(-49));
}

TEST(Plan, EachOccurrence) {
  RunSettings s = Size(300);
  s.BreakEach = true;
  s.SearchLimit = R(5);
  Planned p = Plan(7000, s);
  EXPECT_EQ(p.st.PieceSize, R(1));
  EXPECT_EQ(p.s.SearchLimit, R(7000));
  EXPECT_TRUE(p.s.UsePartitions);
  EXPECT_FALSE(p.s.UseSize);
  EXPECT_EQ(p.s.PartitionSize, R(1));
  EXPECT_EQ(p.s.NumPartitions, 24);  // kept from the plan, for the name check
}

}  // namespace
}  // namespace vorn
