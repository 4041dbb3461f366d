// The screen model, the frame routines and the keyboard routines.
#include <gtest/gtest.h>

#include "test_console.h"
#include "vorn/console/frame.h"

namespace vorn {
namespace {

using testing::TestConsole;

// Checks the 80 by 25 screen model itself, then reads the frame routines' output back through it
// and feeds the key routines from a scripted queue. Positions are given as column, then row, both
// counted from 1, and a new screen has its cursor at 1, 1. Keys that end the run are tested with
// EXPECT_EXIT, whose statement runs in a child process, so the parent's queue is left as it was.
TEST(ScreenModel, WrapsAfterColumn80AndScrollsAtTheBottom) {
  ScreenModel m;
  m.Write(std::string(80, 'a'));
  // The wrap comes with the 80th character itself, not with the next one; this is why a single "Z"
  // in the last cell below scrolls the screen.
  EXPECT_EQ(m.WhereX(), 1);
  EXPECT_EQ(m.WhereY(), 2);
  m.GotoXY(80, 25);
  m.Write("Z");
  EXPECT_EQ(m.RowText(1), "");  // row 1 scrolled away; row 2 is now row 1
  EXPECT_EQ(m.RowText(24), std::string(79, ' ') + "Z");
  EXPECT_EQ(m.RowText(25), "");
  EXPECT_EQ(m.WhereX(), 1);
  EXPECT_EQ(m.WhereY(), 25);
}

TEST(ScreenModel, PlacementBellClearing) {
  ScreenModel m;
  m.GotoXY(5, 3);
  // A placement just outside any edge is ignored, not clamped to the edge.
  for (auto [c, r] : {std::pair{0, 3}, {81, 3}, {5, 0}, {5, 26}}) {
    m.GotoXY(c, r);
    EXPECT_EQ(m.WhereX(), 5);
    EXPECT_EQ(m.WhereY(), 3);
  }
  // The literal is split because c is a hex digit and would otherwise be read as part of the
  // escape. The bell takes up no cell.
  m.Write(
      "ab\x07"
      "c");
  EXPECT_EQ(m.RowText(3), "    abc");
  m.GotoXY(6, 3);
  m.ClearEol();
  EXPECT_EQ(m.RowText(3), "    a");
  EXPECT_EQ(m.WhereX(), 6);
  m.NewLine();
  EXPECT_EQ(m.WhereY(), 4);
  m.ClearScreen();
  EXPECT_EQ(m.LastNonBlankRow(), 0);
  EXPECT_EQ(m.WhereX(), 1);
  EXPECT_EQ(m.WhereY(), 1);
}

TEST(DrawBox, DoubleFrameOfThePanel) {
  TestConsole tc;
  tc.screen.GotoXY(10, 4);
  tc.screen.Write("inside");
  DrawBox(tc.console, 1, 1, 80, 8, kDoubleLine);
  const ScreenModel& m = tc.screen;
  EXPECT_EQ(m.Cell(1, 1), 201);
  EXPECT_EQ(m.Cell(80, 1), 187);
  EXPECT_EQ(m.Cell(1, 8), 200);
  EXPECT_EQ(m.Cell(80, 8), 188);
  for (int c = 2; c <= 79; ++c) {
    EXPECT_EQ(m.Cell(c, 1), 205);
    EXPECT_EQ(m.Cell(c, 8), 205);
  }
  for (int r = 2; r <= 7; ++r) {
    EXPECT_EQ(m.Cell(1, r), 186);
    EXPECT_EQ(m.Cell(80, r), 186);
  }
  // The text starts in column 10, so 8 blanks, 6 letters and 64 blanks fill the 78 columns between
  // the bars: the frame leaves its inside alone.
  EXPECT_EQ(m.RowCells(4).substr(1, 78), std::string(8, ' ') + "inside" + std::string(64, ' '));
  // The cursor stands after the bottom-right corner.
  EXPECT_EQ(m.WhereX(), 1);
  EXPECT_EQ(m.WhereY(), 9);
}

TEST(DrawBox, CoversTextAtTheEdgesOfAFullPage) {
  TestConsole tc;
  // Row 25 is left out, since 80 characters written there would scroll the page.
  for (int r = 1; r <= 24; ++r) {
    tc.screen.GotoXY(1, r);
    tc.screen.Write(std::string(80, 'x'));
  }
  DrawBox(tc.console, 1, 1, 80, 24, kDoubleLine);
  EXPECT_EQ(tc.screen.RowCells(1).substr(1, 78), std::string(78, '\xcd'));
  EXPECT_EQ(tc.screen.RowCells(24).substr(1, 78), std::string(78, '\xcd'));
  EXPECT_EQ(tc.screen.RowCells(12), "\xba" + std::string(78, 'x') + "\xba");
}

TEST(DrawBox, PlainAndSingleStylesAndTinyFrames) {
  TestConsole tc;
  DrawBox(tc.console, 1, 1, 5, 3, kPlainLine);
  EXPECT_EQ(tc.Rows(1, 3), "+---+\n|   |\n+---+\n");
  TestConsole single;
  DrawBox(single.console, 1, 1, 3, 3, kSingleLine);
  EXPECT_EQ(single.Rows(1, 3), "\xda\xc4\xbf\n\xb3 \xb3\n\xc0\xc4\xd9\n");
  TestConsole tiny;
  DrawBox(tiny.console, 1, 1, 2, 2, kPlainLine);
  EXPECT_EQ(tiny.Rows(1, 2), "++\n++\n");
}

TEST(RepeatChar, FillsFromTheCursorAndIgnoresCountsBelowOne) {
  TestConsole tc;
  tc.screen.GotoXY(2, 5);
  RepeatChar(tc.console, 196, 78);
  EXPECT_EQ(tc.screen.RowText(5), " " + std::string(78, '\xc4'));
  EXPECT_EQ(tc.screen.WhereX(), 80);
  RepeatChar(tc.console, 'x', 0);
  RepeatChar(tc.console, 'x', -5);
  EXPECT_EQ(tc.screen.WhereX(), 80);
}

TEST(Keys, WaitKeyDiscardsEveryKeyTypedAhead) {
  TestConsole tc;
  tc.keyboard.keys = {'a', 'b', 'c'};
  WaitKey(tc.console);
  EXPECT_TRUE(tc.keyboard.keys.empty());
  WaitKey(tc.console);  // no key will ever come: returns at once
}

TEST(Keys, CtrlCEndsTheRun) {
  TestConsole wait;
  wait.keyboard.keys = {'a', kCtrlC, 'b'};
  EXPECT_EXIT(WaitKey(wait.console), ::testing::ExitedWithCode(0), "");
  TestConsole poll;
  poll.keyboard.keys = {kCtrlC};
  EXPECT_EXIT(PollKeyboard(poll.console), ::testing::ExitedWithCode(1), "");
  TestConsole scan;  // a key without a character whose scan code is 3
  scan.keyboard.keys = {0, 3};
  // The first poll takes only the 0 and returns; the 3 left in the queue is then read as Ctrl-C by
  // the second.
  PollKeyboard(scan.console);
  EXPECT_EXIT(PollKeyboard(scan.console), ::testing::ExitedWithCode(1), "");
}

TEST(Keys, PollKeyboardTakesOneKeyAndEscSwallowsTheNext) {
  TestConsole tc;
  PollKeyboard(tc.console);  // nothing waiting
  tc.keyboard.keys = {'x', 'y'};
  PollKeyboard(tc.console);
  EXPECT_EQ(tc.keyboard.keys.size(), 1u);
  // The key after Esc is dropped unread, so even Ctrl-C does not end the run here.
  tc.keyboard.keys = {kEsc, kCtrlC, 'z'};
  PollKeyboard(tc.console);
  EXPECT_EQ(tc.keyboard.keys, std::deque<int>{'z'});
}

}  // namespace
}  // namespace vorn
