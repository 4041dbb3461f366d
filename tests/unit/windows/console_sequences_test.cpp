// The terminal renderer's sequences carried out through the console's calls,
// on a fake console of 80 x 30 cells.
#include "vorn/console/windows/console_sequences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn {
namespace {

class FakeConsole : public ConsoleCalls {
 public:
  static constexpr int kRows = 30;
  static constexpr int kCols = 80;
  std::vector<std::wstring> cells = std::vector<std::wstring>(kRows, std::wstring(kCols, L' '));
  int row = 0;
  int col = 0;
  int bells = 0;

  int WindowRows() override { return kRows; }
  int WindowCols() override { return kCols; }
  void CursorAt(int& r, int& c) override {
    r = row;
    c = col;
  }
  void MoveCursor(int r, int c) override {
    row = r;
    col = c;
  }
  // As the console writes: wrap after the last column, scroll the whole
  // window at its bottom.
  void WriteText(std::wstring_view text) override {
    for (wchar_t ch : text) {
      if (ch == L'\a') {
        ++bells;
      } else if (ch == L'\n') {
        col = 0;
        Down();
      } else {
        cells[row][col] = ch;
        if (++col == kCols) {
          col = 0;
          Down();
        }
      }
    }
  }
  void PutCell(int r, int c, wchar_t ch) override { cells[r][c] = ch; }
  void Blank(int r, int c, int count) override {
    for (int i = 0; i < count && c + i < kCols; ++i) cells[r][c + i] = L' ';
  }
  void ScrollUp(int top, int bottom) override {
    for (int r = top; r < bottom; ++r) cells[r] = cells[r + 1];
    cells[bottom] = std::wstring(kCols, L' ');
  }

  std::wstring Row(int r) const {
    std::wstring text = cells[r];
    return text.substr(0, text.find_last_not_of(L' ') + 1);
  }

 private:
  void Down() {
    if (row < kRows - 1) {
      ++row;
    } else {
      ScrollUp(0, kRows - 1);
    }
  }
};

struct Fixture {
  FakeConsole console;
  ConsoleSequences sequences{console};
};

TEST(ConsoleSequences, PlacesTextAndBlanks) {
  Fixture f;
  f.sequences.Write("\x1b[H\x1b[2Jfirst\x1b[3;5Hthird\x1b[1;2H\x1b[K\r\n");
  EXPECT_EQ(f.console.Row(0), L"f");
  EXPECT_EQ(f.console.Row(2), L"    third");
  EXPECT_EQ(f.console.row, 1);
  EXPECT_EQ(f.console.col, 0);
  // Moves along and up; a cancel outside a sequence shows nothing.
  f.sequences.Write("\x1b[5;10H\x18X\x1b[3DY\x1b[3CZ\x1b[2AW\x1b[A\x07");
  EXPECT_EQ(f.console.Row(4), L"       Y X Z");
  EXPECT_EQ(f.console.Row(2), L"    third   W");
  EXPECT_EQ(f.console.row, 1);
  EXPECT_EQ(f.console.bells, 1);
}

TEST(ConsoleSequences, Utf8GlyphsAsOneCellEach) {
  Fixture f;
  f.sequences.Write("\x1b[2;1H╔═╗");
  EXPECT_EQ(f.console.Row(1), L"\u2554\u2550\u2557");
}

TEST(ConsoleSequences, ScrollRegionScrollsOnlyItsRows) {
  Fixture f;
  for (int r = 1; r <= 30; ++r) {
    f.sequences.Write("\x1b[" + std::to_string(r) + ";1Hrow " + std::to_string(r));
  }
  // A line feed on the region's bottom row moves the region's rows up.
  f.sequences.Write("\x1b[1;25r\x1b[25;1H\n");
  EXPECT_EQ(f.console.Row(0), L"row 2");
  EXPECT_EQ(f.console.Row(23), L"row 25");
  EXPECT_EQ(f.console.Row(24), L"");
  EXPECT_EQ(f.console.Row(25), L"row 26");
  EXPECT_EQ(f.console.Row(29), L"row 30");
  // Above the bottom it only moves the cursor down.
  f.sequences.Write("\x1b[10;4H\n");
  EXPECT_EQ(f.console.row, 10);
  EXPECT_EQ(f.console.col, 3);
  // Without the region a line feed at the bottom scrolls the whole window.
  f.sequences.Write("\x1b[r\x1b[30;1H\r\n");
  EXPECT_EQ(f.console.Row(0), L"row 3");
  EXPECT_EQ(f.console.Row(28), L"row 30");
  EXPECT_EQ(f.console.Row(29), L"");
}

// As on a terminal, a row's last cell keeps the cursor until the next
// character: filling the bottom row does not scroll.
TEST(ConsoleSequences, LastColumnWrapsAtTheNextCharacter) {
  Fixture f;
  f.sequences.Write("\x1b[1;1Htop\x1b[30;1H" + std::string(80, 'x'));
  EXPECT_EQ(f.console.Row(0), L"top");
  EXPECT_EQ(f.console.Row(29), std::wstring(80, L'x'));
  EXPECT_EQ(f.console.row, 29);
  EXPECT_EQ(f.console.col, 79);
  // A line end now ends that row only.
  f.sequences.Write("\r\n");
  EXPECT_EQ(f.console.Row(0), L"");
  EXPECT_EQ(f.console.Row(28), std::wstring(80, L'x'));
  EXPECT_EQ(f.console.row, 29);
  // Text past the last column goes on at the next row.
  f.sequences.Write("\x1b[5;75H" + std::string(6, 'a') + "bc");
  EXPECT_EQ(f.console.Row(4), std::wstring(74, L' ') + std::wstring(6, L'a'));
  EXPECT_EQ(f.console.Row(5), L"bc");
  // A placement ends the wait: the next character goes where it is placed.
  f.sequences.Write("\x1b[7;75H" + std::string(6, 'z') + "\x1b[7;1HA");
  EXPECT_EQ(f.console.Row(6), L"A" + std::wstring(73, L' ') + std::wstring(6, L'z'));
  EXPECT_EQ(f.console.Row(7), L"");
}

TEST(ConsoleSequences, PlacementsClampedToTheWindow) {
  Fixture f;
  f.sequences.Write("\x1b[99;99H");
  EXPECT_EQ(f.console.row, 29);
  EXPECT_EQ(f.console.col, 79);
  f.sequences.Write("\x1b[1;1H\x1b[5D\x1b[9A");
  EXPECT_EQ(f.console.row, 0);
  EXPECT_EQ(f.console.col, 0);
}

}  // namespace
}  // namespace vorn
