// The break-point search on blocks held in memory.
#include <gtest/gtest.h>

#include <cstring>

#include "test_console.h"
#include "vorn/run/search.h"

namespace vorn {
namespace {

int16_t Search(const std::string& block, int start, const std::string& s, bool fold = true) {
  return SearchBuffer(reinterpret_cast<const uint8_t*>(block.data()),
                      static_cast<int16_t>(block.size()), static_cast<int16_t>(start), s, fold);
}

TEST(SearchBuffer, FindsTheFirstCandidateFromStart) {
  EXPECT_EQ(Search("ab\r\ncd\r\n", 1, "\r\n"), 3);
  EXPECT_EQ(Search("ab\r\ncd\r\n", 4, "\r\n"), 7);
  EXPECT_EQ(Search("abc", 1, "x"), 0);
  EXPECT_EQ(Search("abc", 1, ""), 0);  // an empty string is never found
  EXPECT_EQ(Search("aab", 1, "ab"), 2);
}

TEST(SearchBuffer, CaseFoldsOnlyAToZ) {
  EXPECT_EQ(Search("x Msg: y", 1, "msg:"), 3);
  EXPECT_EQ(Search("x MSG: y", 1, "msg:", false), 0);
  EXPECT_EQ(Search("x msg: y", 1, "msg:", false), 3);
  EXPECT_EQ(Search("\xe9", 1, "\xc9"), 0);  // accented letters are not folded
  EXPECT_EQ(Search("[", 1, "{"), 0);
}

TEST(SearchBuffer, PartialMatchAtTheEndOfAFullBlockOnly) {
  std::string full(4096, 'x');
  full[4095] = '\r';
  EXPECT_EQ(Search(full, 1, "\r\n"), 4096);
  std::string shorter(4000, 'x');
  shorter[3999] = '\r';
  EXPECT_EQ(Search(shorter, 1, "\r\n"), 0);
}

struct Step {
  RunSettings s;
  RunState st;
  testing::TestConsole tc;
  Step(const std::string& block, int buf_pos, double searched = 0) {
    std::memcpy(st.CopyBuffer.data(), block.data(), block.size());
    st.BytesRead = static_cast<int16_t>(block.size());
    st.BufPos = static_cast<int16_t>(buf_pos);
    st.SearchedBytes = Real::FromDouble(searched);
  }
  void Run() { FindBreak(s, st, tc.console); }
};

TEST(FindBreak, FoundInTimeAfterAndBeforeTheString) {
  Step after("0123\r\nabc", 2);
  after.Run();
  EXPECT_EQ(after.st.MatchPos, 7);
  EXPECT_EQ(after.st.WriteCount, 4);
  EXPECT_TRUE(after.st.NeedNewFile);
  EXPECT_FALSE(after.st.NotMatched);

  Step before("0123\r\nabc", 2);
  before.s.BreakAfter = false;
  before.Run();
  EXPECT_EQ(before.st.MatchPos, 5);
  EXPECT_EQ(before.st.WriteCount, 2);

  Step at_boundary("\r\nab", 0);  // -H with the string right at the boundary
  at_boundary.s.BreakAfter = false;
  at_boundary.Run();
  EXPECT_EQ(at_boundary.st.WriteCount, 0);
  EXPECT_TRUE(at_boundary.st.NeedNewFile);
}

TEST(FindBreak, BreakPositionsAtTheEndOfAFullBlock) {
  std::string ends_on_4096(4096, 'x');
  ends_on_4096[4094] = '\r';
  ends_on_4096[4095] = '\n';
  Step a(ends_on_4096, 4000);
  a.Run();
  EXPECT_EQ(a.st.MatchPos, 4097);
  EXPECT_EQ(a.st.WriteCount, 96);

  std::string starts_on_4096(4096, 'x');
  starts_on_4096[4095] = '\r';
  Step b(starts_on_4096, 4000);
  b.Run();
  EXPECT_EQ(b.st.MatchPos, 4096);
  EXPECT_EQ(b.st.WriteCount, 95);  // the CR begins the next piece
}

TEST(FindBreak, LimitsAndBlocks) {
  // Found, but beyond the limit: the piece ends at the boundary.
  Step late(std::string(50, 'x') + "\r\n", 0);
  late.s.SearchLimit = Real(int16_t{10});
  late.Run();
  EXPECT_EQ(late.st.WriteCount, 0);
  EXPECT_TRUE(late.st.NeedNewFile);
  EXPECT_TRUE(late.st.NotMatched);

  // The break's offset is compared with the limit: the byte after the
  // string must lie within it.
  Step edge("ab\r\n", 0);
  edge.s.SearchLimit = Real(int16_t{4});
  edge.Run();
  EXPECT_TRUE(edge.st.NotMatched);
  Step inside("ab\r\n", 0);
  inside.s.SearchLimit = Real(int16_t{5});
  inside.Run();
  EXPECT_FALSE(inside.st.NotMatched);

  // Not found, within the limit: the rest of the block joins the piece.
  Step more(std::string(4096, 'x'), 4000);
  more.Run();
  EXPECT_EQ(more.st.WriteCount, 96);
  EXPECT_FALSE(more.st.NeedNewFile);
  EXPECT_EQ(more.st.SearchedBytes, Real(int16_t{96}));

  // Not found and the limit exhausted, counting the bytes searched before.
  Step exhausted(std::string(2000, 'x'), 0, 96);
  exhausted.Run();
  EXPECT_EQ(exhausted.st.WriteCount, 0);
  EXPECT_TRUE(exhausted.st.NeedNewFile);
  EXPECT_TRUE(exhausted.st.NotMatched);
}

TEST(FindBreak, DiagnosticLines) {
  Step found("0123\r\nabc", 2);
  found.s.DebugMode = true;
  found.Run();
  EXPECT_EQ(found.tc.Rows(1, 2), "Path 1      7      2   1000      0\n2  FALSE\n");
  Step not_found("abc", 0);
  not_found.s.DebugMode = true;
  not_found.Run();
  EXPECT_EQ(not_found.tc.Rows(1, 2), "Path 3\n2  FALSE\n");
  Step quiet("abc", 0);
  quiet.Run();
  EXPECT_EQ(quiet.tc.screen.LastNonBlankRow(), 0);
}

}  // namespace
}  // namespace vorn
