// The terminal renderer, checked by playing its output into a small
// terminal emulator and comparing the emulator's cells with the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "vorn/console/console.h"
#include "vorn/console/posix/terminal_stop.h"
#include "vorn/console/terminal_renderer.h"
#include "vorn/console/terminal_restore.h"

namespace vorn {
namespace {

// Enough of a VT100-style terminal for what the renderer sends: UTF-8
// text with autowrap, CR, LF, BEL, cursor placement and moves, erase in
// line and display, and the scroll region. Lines scrolled off the top of a
// terminal without a scroll region go to its history.
class Emulator {
 public:
  Emulator(int cols, int rows) : cols_(cols), rows_(rows), bottom_(rows) {
    cells_.assign(rows, std::vector<std::string>(cols, " "));
  }

  int row = 1, col = 1;
  int bells = 0;
  int screen_clears = 0;
  std::vector<std::string> history;

  void Feed(const std::string& bytes) {
    for (unsigned char c : bytes) Take(c);
  }
  // A shell's line, written as the shell would before vorn starts.
  void ShellLine(const std::string& text) { Feed(text + "\r\n"); }

  void Resize(int cols, int rows) {
    cells_.resize(rows, std::vector<std::string>(cols, " "));
    for (auto& line : cells_) line.resize(cols, " ");
    cols_ = cols;
    rows_ = rows;
    top_ = 1;
    bottom_ = rows;
    row = std::min(row, rows);
    col = std::min(col, cols);
  }

  const std::string& Cell(int r, int c) const { return cells_[r - 1][c - 1]; }
  std::string Text(int r) const {
    std::string text;
    for (const std::string& g : cells_[r - 1]) text += g;
    return text.erase(text.find_last_not_of(' ') + 1);
  }
  bool WholeScreenScrolls() const { return top_ == 1 && bottom_ == rows_; }
  int ScrollBottom() const { return bottom_; }

 private:
  void Take(unsigned char c) {
    if (state_ == State::kEsc) return Escape(c);
    if (state_ == State::kCsi) return CsiByte(c);
    if (pending_utf8_ > 0) {
      glyph_ += static_cast<char>(c);
      if (--pending_utf8_ == 0) Print(glyph_);
      return;
    }
    if (c >= 0xc0) {
      glyph_ = std::string(1, static_cast<char>(c));
      pending_utf8_ = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : 1;
      return;
    }
    Control(c);
  }

  void Control(unsigned char c) {
    switch (c) {
      case 0x1b:
        state_ = State::kEsc;
        return;
      case '\r':
        col = 1, wrap_ = false;
        return;
      case '\n':
        LineFeed();
        return;
      case 7:
        ++bells;
        return;
      case 0x18:
        return;
      default:
        ASSERT_GE(c, 0x20) << "control byte " << int(c) << " reached the terminal";
        Print(std::string(1, static_cast<char>(c)));
    }
  }

  void Escape(unsigned char c) {
    state_ = c == '[' ? State::kCsi : State::kText;
    params_.clear();
  }

  void CsiByte(unsigned char c) {
    if (c < 0x40) {
      params_ += static_cast<char>(c);
      return;
    }
    state_ = State::kText;
    Csi(c);
  }

  int Param(std::size_t index, int fallback) const {
    std::vector<std::string> parts(1);
    for (char ch : params_) {
      if (ch == ';') {
        parts.emplace_back();
      } else {
        parts.back().push_back(ch);
      }
    }
    if (index >= parts.size() || parts[index].empty()) return fallback;
    return std::stoi(parts[index]);
  }

  void Csi(unsigned char final) {
    wrap_ = false;
    switch (final) {
      case 'H':
        row = std::clamp(Param(0, 1), 1, rows_);
        col = std::clamp(Param(1, 1), 1, cols_);
        break;
      case 'A':
        row = std::max(row - Param(0, 1), 1);
        break;
      case 'C':
        col = std::min(col + Param(0, 1), cols_);
        break;
      case 'D':
        col = std::max(col - Param(0, 1), 1);
        break;
      case 'K':
        for (int c = col; c <= cols_; ++c) cells_[row - 1][c - 1] = " ";
        break;
      case 'J':
        ASSERT_EQ(Param(0, 0), 2);
        for (auto& line : cells_) line.assign(cols_, " ");
        ++screen_clears;
        break;
      case 'r':
        top_ = Param(0, 1);
        bottom_ = Param(1, rows_);
        row = col = 1;
        break;
      default:
        FAIL() << "unexpected sequence CSI " << params_ << final;
    }
  }

  void Print(const std::string& glyph) {
    if (wrap_) {
      col = 1;
      LineFeed();
      wrap_ = false;
    }
    cells_[row - 1][col - 1] = glyph;
    if (col == cols_) {
      wrap_ = true;
    } else {
      ++col;
    }
  }

  void LineFeed() {
    if (row != bottom_) {
      if (row < rows_) ++row;
      return;
    }
    if (WholeScreenScrolls()) history.push_back(Text(1));
    cells_.erase(cells_.begin() + (top_ - 1));
    cells_.insert(cells_.begin() + (bottom_ - 1), std::vector<std::string>(cols_, " "));
  }

  enum class State { kText, kEsc, kCsi };
  int cols_, rows_;
  int top_ = 1, bottom_;
  bool wrap_ = false;
  State state_ = State::kText;
  std::string params_, glyph_;
  int pending_utf8_ = 0;
  std::vector<std::vector<std::string>> cells_;
};

// A keyboard whose typed answer the terminal echoes, as a terminal in line
// mode does: what the terminal shows goes straight to the emulator, after
// what the renderer has sent so far.
class EchoKeyboard : public Keyboard {
 public:
  std::function<void(const std::string&)> terminal_shows;
  std::string shown;   // what the terminal itself shows while the line is typed
  std::string answer;  // the line read
  bool line_end = true;
  bool KeyWaiting() override { return false; }
  bool WaitForKey() override { return false; }
  int ReadKey() override { return kNoKey; }
  std::string ReadLine(std::size_t) override {
    terminal_shows(shown + (line_end ? "\r\n" : ""));
    return answer;
  }
  std::optional<LineEcho> LastLineEcho() const override { return LineEcho{answer, line_end}; }
};

// The renderer on a terminal of a given size, its output played into the
// emulator whenever Pump is called.
struct Rig {
  explicit Rig(TerminalSize size, bool utf8 = true)
      : size(size), file(std::tmpfile()), terminal(size.cols, size.rows) {
    keyboard.terminal_shows = [this](const std::string& bytes) {
      Pump();
      terminal.Feed(bytes);
    };
    renderer = std::make_unique<TerminalRenderer>(screen, fileno(file), utf8,
                                                  [this] { return this->size; });
    console = std::make_unique<Console>(screen, *renderer, keyboard);
    // Time passes between any two looks at the clock as at a person's pace,
    // unless a test sets a clock of its own.
    renderer->SetClock([this] { return clock_now += clock_step; });
    renderer->SetEventCheck([this] {
      TerminalEvents events;
      events.redraw = std::exchange(redraw, false);
      events.break_echo = std::exchange(break_echo, false);
      return events;
    });
    this->utf8 = utf8;
  }
  ~Rig() {
    console.reset();
    std::fclose(file);
  }

  std::chrono::steady_clock::time_point clock_now;
  std::chrono::steady_clock::duration clock_step = std::chrono::seconds(1);

  // What the renderer has written since the last call.
  std::string Output() {
    std::string bytes;
    char chunk[4096];
    ssize_t n;
    while ((n = pread(fileno(file), chunk, sizeof chunk, offset)) > 0) {
      bytes.append(chunk, n);
      offset += n;
    }
    return bytes;
  }
  void Pump() { terminal.Feed(Output()); }
  // Shows everything as before a key is read, and plays it.
  void Settle() {
    renderer->BeforeInput();
    Pump();
  }

  // The terminal's top rows must show the screen cell for cell, the rest
  // of it blank, and its cursor stand on the screen's.
  void ExpectTerminalIsScreen() {
    for (int r = 1; r <= std::min(size.rows, kScreenRows); ++r) {
      SCOPED_TRACE("row " + std::to_string(r));
      std::string wanted;
      for (int c = 1; c <= std::min(size.cols, kScreenCols); ++c)
        wanted += TerminalGlyph(screen.Cell(c, r), utf8);
      std::string shown;
      for (int c = 1; c <= std::min(size.cols, kScreenCols); ++c) shown += terminal.Cell(r, c);
      EXPECT_EQ(shown, wanted);
    }
    for (int r = kScreenRows + 1; r <= size.rows; ++r) EXPECT_EQ(terminal.Text(r), "");
    if (size.cols >= kScreenCols && size.rows >= kScreenRows) {
      EXPECT_EQ(terminal.row, screen.WhereY());
      EXPECT_EQ(terminal.col, screen.WhereX());
    }
  }

  TerminalSize size;
  bool utf8;
  bool redraw = false;
  bool break_echo = false;
  std::FILE* file;
  off_t offset = 0;
  Emulator terminal;
  EchoKeyboard keyboard;
  ScreenModel screen;
  std::unique_ptr<TerminalRenderer> renderer;
  std::unique_ptr<Console> console;
};

const TerminalSize kSizes[] = {{80, 25}, {120, 40}, {81, 26}};

std::string SizeName(TerminalSize size) {
  return std::to_string(size.cols) + "x" + std::to_string(size.rows);
}

// Any sequence of screen operations ends with the terminal showing the
// screen: text with wraps, high and control cells, placements on and off
// the screen, clearing to the line's end, scrolling, clearing the screen.
TEST(TerminalRenderer, TerminalFollowsTheScreen) {
  for (TerminalSize size : kSizes) {
    SCOPED_TRACE(SizeName(size));
    Rig rig(size);
    Console& con = *rig.console;
    con.ClearScreen();
    std::mt19937 random(7);
    auto pick = [&](int n) { return static_cast<int>(random() % n); };
    for (int step = 0; step < 3000; ++step) {
      switch (pick(8)) {
        case 0:
          con.GotoXY(pick(84) - 1, pick(28) - 1);
          break;
        case 1:
          con.ClearEol();
          break;
        case 2:
          con.WriteLn("Created FOO." + std::to_string(step));
          break;
        case 3:
          for (int i = pick(100); i > 0; --i) con.Write(static_cast<char>(1 + pick(255)));
          break;
        case 4:
          if (pick(40) == 0) con.ClearScreen();
          break;
        default:
          con.Write(std::string(pick(30), 'a' + pick(26)));
          break;
      }
      if (step % 97 == 0) {
        rig.Settle();
        rig.ExpectTerminalIsScreen();
        if (HasFailure()) return;
      }
    }
    rig.Settle();
    rig.ExpectTerminalIsScreen();
  }
}

// Every completed row reaches the terminal at once, before any key is
// awaited; only the top 25 rows scroll, however tall the terminal.
TEST(TerminalRenderer, ReportLinesAppearAsTheyAreWritten) {
  for (TerminalSize size : kSizes) {
    SCOPED_TRACE(SizeName(size));
    Rig rig(size);
    rig.console->ClearScreen();
    rig.console->GotoXY(1, 10);
    for (int n = 1; n <= 40; ++n) {
      std::string line = "Created FOO." + std::to_string(n);
      rig.console->WriteLn(line);
      rig.Pump();
      int row = std::min(9 + n, kScreenRows - 1);
      ASSERT_EQ(rig.terminal.Text(row), line);
    }
    rig.ExpectTerminalIsScreen();
  }
}

// Lines that come faster than the eye can follow are written together: each
// waits for a later line, the copy's progress call, a key wait or the end.
TEST(TerminalRenderer, FastLinesAreWrittenTogether) {
  Rig rig({80, 25});
  rig.console->ClearScreen();
  rig.console->GotoXY(1, 10);
  rig.Settle();
  rig.clock_step = {};  // every line in the same moment
  for (int n = 1; n <= 20; ++n) rig.console->WriteLn("Created FOO." + std::to_string(n));
  rig.Pump();
  EXPECT_EQ(rig.terminal.Text(10), "");
  rig.clock_now += std::chrono::milliseconds(20);
  rig.console->Progress("FOO.21", 0, 100);
  rig.Pump();
  EXPECT_EQ(rig.terminal.Text(24), "Created FOO.20");
  rig.ExpectTerminalIsScreen();

  rig.console->WriteLn("Created FOO.21");
  rig.Pump();
  EXPECT_EQ(rig.terminal.Text(24), "Created FOO.20");
  rig.Settle();
  EXPECT_EQ(rig.terminal.Text(24), "Created FOO.21");
  rig.ExpectTerminalIsScreen();

  // A line that comes after a pause is shown at once.
  rig.clock_now += std::chrono::milliseconds(20);
  rig.console->WriteLn("Created FOO.22");
  rig.Pump();
  EXPECT_EQ(rig.terminal.Text(24), "Created FOO.22");
}

TEST(TerminalRenderer, BellIsSentAndTakesNoCell) {
  Rig rig({80, 25});
  rig.console->ClearScreen();
  rig.console->Write("a\ab");
  rig.Pump();
  EXPECT_EQ(rig.terminal.bells, 1);
  rig.Settle();
  EXPECT_EQ(rig.terminal.Text(1), "ab");
}

TEST(TerminalRenderer, AsciiStandInsWithoutUtf8) {
  Rig rig({80, 25}, false);
  rig.console->ClearScreen();
  rig.console->Write("\xc9\xcd\xbb\xba\xc4\x01\x1b[2J\xe1");
  rig.Settle();
  EXPECT_EQ(rig.terminal.Text(1), "+=+|-??[2J?");
  EXPECT_EQ(rig.terminal.screen_clears, 1);
}

TEST(TerminalRenderer, CellsNeverSteerTheTerminal) {
  Rig rig({80, 25});
  rig.console->ClearScreen();
  std::string every_byte;
  for (int c = 1; c < 256; ++c)
    if (c != kBell) every_byte += static_cast<char>(c);
  rig.console->Write(every_byte);
  rig.Settle();
  rig.ExpectTerminalIsScreen();
  EXPECT_EQ(rig.terminal.screen_clears, 1);
}

// Before the screen is first cleared, lines follow the shell's lines in
// the terminal's flow, and the terminal is not cleared.
TEST(TerminalRenderer, MessagesFlowUnderTheShellsLines) {
  struct Case {
    TerminalSize size;
    int shell_lines;
  };
  const Case cases[] = {{{80, 25}, 2}, {{80, 25}, 24}, {{40, 10}, 9}, {{120, 40}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(SizeName(c.size) + " after " + std::to_string(c.shell_lines) + " lines");
    Rig rig(c.size);
    for (int i = 1; i <= c.shell_lines; ++i) rig.terminal.ShellLine("$ line " + std::to_string(i));
    rig.console->WriteLn("Error specifying beginning column--x");
    rig.Pump();
    // The first message is visible as soon as its line is complete.
    int first = std::min(c.shell_lines + 1, c.size.rows - 1);
    EXPECT_EQ(rig.terminal.Text(first), "Error specifying beginning column--x");
    rig.console->WriteLn();
    rig.console->WriteLn("No input file name found.");
    rig.console->Finish();
    rig.Pump();
    std::vector<std::string> lines = rig.terminal.history;
    for (int r = 1; r <= c.size.rows; ++r) lines.push_back(rig.terminal.Text(r));
    std::vector<std::string> expected;
    for (int i = 1; i <= c.shell_lines; ++i) expected.push_back("$ line " + std::to_string(i));
    expected.insert(expected.end(),
                    {"Error specifying beginning column--x", "", "No input file name found."});
    lines.resize(expected.size());
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(rig.terminal.col, 1);
    EXPECT_EQ(rig.terminal.Text(rig.terminal.row), "");
    EXPECT_EQ(rig.terminal.screen_clears, 0);
  }
}

// More lines than the screen holds, before any clear: each shows once, in
// order, as the screen scrolls.
TEST(TerminalRenderer, FlowOfMoreLinesThanTheScreen) {
  Rig rig({80, 25});
  for (int n = 1; n <= 60; ++n) rig.console->WriteLn("message " + std::to_string(n));
  rig.console->Finish();
  rig.Pump();
  std::vector<std::string> lines = rig.terminal.history;
  for (int r = 1; r <= 25; ++r) lines.push_back(rig.terminal.Text(r));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  ASSERT_EQ(lines.size(), 60u);
  for (int n = 1; n <= 60; ++n) EXPECT_EQ(lines[n - 1], "message " + std::to_string(n));
}

// The answer the terminal echoed stands after the prompt, on the screen
// and on the terminal, and what follows comes on the next line.
TEST(TerminalRenderer, EchoedAnswerAfterThePrompt) {
  struct Case {
    std::string shown, answer;
    bool line_end;
    std::string prompt_line;
  };
  const Case cases[] = {
      {"y", "y", true, "Continue? y"},
      {"no thanks", "no thanks", true, "Continue? no thanks"},
      {"", "", true, "Continue?"},
      {"ab", "ab", false, "Continue? ab"},  // Ctrl-D ends the line without a line end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("answer '" + c.shown + "'");
    Rig rig({80, 25});
    rig.terminal.ShellLine("$ vorn -Fmissing");
    rig.console->WriteLn("Parameter file not found--MISSING");
    rig.console->Write("Continue? ");
    rig.keyboard.shown = c.shown;
    rig.keyboard.answer = c.answer;
    rig.keyboard.line_end = c.line_end;
    rig.console->ReadLine(12);
    rig.console->WriteLn("next line");
    rig.console->Finish();
    rig.Pump();
    EXPECT_EQ(rig.screen.RowText(2), c.prompt_line);
    EXPECT_EQ(rig.terminal.Text(2), "Parameter file not found--MISSING");
    EXPECT_EQ(rig.terminal.Text(3), c.prompt_line);
    EXPECT_EQ(rig.terminal.Text(4), "next line");
    EXPECT_EQ(rig.terminal.row, 5);
  }
}

Rig* ending_rig = nullptr;

// Shows the emulator's rows as the process ends.
void ShowEndingTerminal() {
  ending_rig->Pump();
  for (int r = 1; r <= 3; ++r) std::fprintf(stderr, "[%s]", ending_rig->terminal.Text(r).c_str());
  std::fprintf(stderr, " cursor %d,%d\n", ending_rig->terminal.col, ending_rig->terminal.row);
}

// A Ctrl-Break while the answer is typed: the terminal has echoed "^C"
// itself; the console's own "^C" takes its place rather than following it.
void CtrlBreakAtTheQuestion() {
  ending_rig = new Rig({80, 25});
  std::atexit(ShowEndingTerminal);
  ending_rig->terminal.ShellLine("$ vorn -Fmissing");
  ending_rig->console->Write("Continue? ");
  ending_rig->keyboard.shown = "^C";
  ending_rig->keyboard.line_end = false;
  NoteCtrlBreak();
  ending_rig->console->ReadLine(12);
}

TEST(TerminalRendererDeathTest, CtrlBreakAtTheQuestion) {
  EXPECT_EXIT(CtrlBreakAtTheQuestion(), ::testing::ExitedWithCode(255),
              "\\[\\$ vorn -Fmissing\\]\\[Continue\\? \\^C\\]\\[\\] cursor 1,3");
}

// Ctrl-C typed at a terminal in line mode is echoed there as "^C" before
// the console writes its own "^C"; the terminal must show it once.
TEST(TerminalRenderer, CtrlBreakEchoedByTheTerminalShowsOnce) {
  for (bool screen_mode : {true, false}) {
    for (TerminalSize size : {TerminalSize{80, 25}, TerminalSize{120, 40}}) {
      SCOPED_TRACE(SizeName(size) + (screen_mode ? " after a clear" : " in the flow"));
      Rig rig(size);
      if (screen_mode) rig.console->ClearScreen();
      rig.console->GotoXY(1, 25);
      rig.console->Write("Press any key to continue");
      rig.Settle();
      rig.terminal.Feed("^C");
      rig.break_echo = true;
      rig.console->WriteLn("^C");
      rig.Pump();
      // The line end scrolls the prompt's row up by one, unless the flow has
      // terminal rows to spare below it.
      int row = !screen_mode && size.rows > 25 ? 25 : 24;
      EXPECT_EQ(rig.terminal.Text(row), "Press any key to continue^C");
    }
  }
}

// The end leaves the terminal's cursor at column 1 below everything shown,
// and the whole terminal scrolling again.
TEST(TerminalRenderer, FinishLeavesThePromptBelowTheOutput) {
  struct Case {
    TerminalSize size;
    int cursor_col, cursor_row;
    int last_text_row;
    int terminal_row;   // where the shell's prompt will be
    bool scrolled_one;  // the terminal had to scroll for it
  };
  const Case cases[] = {
      {{80, 25}, 1, 24, 24, 25, false},  // the help's last page
      {{120, 40}, 1, 24, 24, 25, false},
      {{80, 25}, 26, 25, 25, 25, true},  // a prompt on row 25 left by Ctrl-C
      {{120, 40}, 26, 25, 25, 26, false},
      {{80, 25}, 1, 14, 13, 14, false},  // after the totals block
      {{80, 25}, 1, 5, 13, 14, false},   // cursor above the last text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SizeName(c.size) + " cursor " + std::to_string(c.cursor_col) + "," +
                 std::to_string(c.cursor_row));
    Rig rig(c.size);
    rig.console->ClearScreen();
    for (int r = 1; r <= c.last_text_row; ++r) {
      rig.console->GotoXY(1, r);
      rig.console->Write("row " + std::to_string(r));
    }
    rig.console->GotoXY(c.cursor_col, c.cursor_row);
    rig.Settle();
    rig.console->Finish();
    rig.Pump();
    EXPECT_TRUE(rig.terminal.WholeScreenScrolls());
    EXPECT_EQ(rig.terminal.row, c.terminal_row);
    EXPECT_EQ(rig.terminal.col, 1);
    EXPECT_EQ(rig.terminal.Text(1), c.scrolled_one ? "row 2" : "row 1");
  }
}

// A terminal resized during the run is drawn anew at its new size; one
// smaller than the screen shows what fits.
TEST(TerminalRenderer, ResizedTerminalIsDrawnAnew) {
  Rig rig({80, 25});
  rig.console->ClearScreen();
  for (int n = 1; n <= 30; ++n) rig.console->WriteLn("Created FOO." + std::to_string(n));
  for (TerminalSize size : {TerminalSize{120, 40}, TerminalSize{60, 20}, TerminalSize{80, 25}}) {
    SCOPED_TRACE(SizeName(size));
    rig.terminal.Resize(size.cols, size.rows);
    rig.size = size;
    rig.redraw = true;
    rig.Settle();
    rig.ExpectTerminalIsScreen();
    for (int n = 31; n <= 35; ++n) rig.console->WriteLn("Created BAR." + std::to_string(n));
    rig.Settle();
    rig.ExpectTerminalIsScreen();
    EXPECT_EQ(rig.terminal.ScrollBottom(), std::min(size.rows, kScreenRows));
  }
}

// A terminal smaller than 80 x 25 gets the rows as lines in its flow, each
// once, in the order in which they leave the screen, as the transcript has
// them; the prompt's row is shown before a key is awaited.
TEST(TerminalRenderer, SmallTerminalGetsTheRowsAsLines) {
  for (TerminalSize size : {TerminalSize{80, 24}, TerminalSize{100, 12}}) {
    SCOPED_TRACE(SizeName(size));
    Rig rig(size);
    rig.terminal.ShellLine("$ vorn");
    std::vector<std::string> expected = {"$ vorn"};
    for (int page = 1; page <= 2; ++page) {
      rig.console->ClearScreen();
      for (int r = 2; r <= 24; ++r) {
        rig.console->GotoXY(3, r);
        rig.console->Write("page " + std::to_string(page) + " row " + std::to_string(r));
      }
      rig.console->GotoXY(1, 1);
      rig.console->Write("top of page " + std::to_string(page));
      rig.console->GotoXY(1, 25);
      rig.console->Write("Press any key to continue");
      rig.Settle();
      EXPECT_EQ(rig.terminal.Text(rig.terminal.row), "Press any key to continue");
      EXPECT_EQ(rig.terminal.col, 26);
      expected.push_back("top of page " + std::to_string(page));
      for (int r = 2; r <= 24; ++r)
        expected.push_back("  page " + std::to_string(page) + " row " + std::to_string(r));
      expected.push_back("Press any key to continue");
    }
    rig.console->Finish();
    rig.Pump();
    std::vector<std::string> lines = rig.terminal.history;
    for (int r = 1; r <= size.rows; ++r) lines.push_back(rig.terminal.Text(r));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(rig.terminal.screen_clears, 0);
  }
}

// On a small terminal a long report still shows each line once it has left
// the screen, before the run waits or ends.
TEST(TerminalRenderer, SmallTerminalShowsReportLinesAsTheyLeave) {
  Rig rig({80, 24});
  rig.console->ClearScreen();
  rig.console->GotoXY(1, 10);
  for (int n = 1; n <= 40; ++n) rig.console->WriteLn("Created FOO." + std::to_string(n));
  rig.Pump();
  std::vector<std::string> lines = rig.terminal.history;
  for (int r = 1; r <= 24; ++r) lines.push_back(rig.terminal.Text(r));
  // Rows 1 to 9 and the first 16 report lines have left the screen.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Created FOO.16"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Created FOO.17"), 0);
}

// A long copy shows its progress on the row where the next report line
// will appear: only after half a second, at most ten times a second, and
// the report line replaces it. The screen itself never holds it.
TEST(TerminalRenderer, ProgressOnTheNextReportRow) {
  Rig rig({80, 25});
  std::chrono::steady_clock::time_point now{};
  rig.renderer->SetClock([&now] { return now; });
  auto at_ms = [&](int ms) {
    now = std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(ms);
  };
  rig.console->ClearScreen();
  rig.console->GotoXY(1, 12);
  rig.console->WriteLn("Created FOO.1          4096 bytes");
  rig.Settle();
  struct Step {
    int ms;
    double done;
    std::string row13;  // what the terminal shows on the next report row
  };
  const Step steps[] = {
      {0, 4096, ""},  // the copy starts
      {300, 8192, ""},
      {500, 12288, ""},
      {501, 16384, "Writing FOO.2   16384 of 65536 bytes (25%)"},
      {560, 20480, "Writing FOO.2   16384 of 65536 bytes (25%)"},  // too soon
      {601, 65535, "Writing FOO.2   65535 of 65536 bytes (99%)"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.ms);
    at_ms(step.ms);
    rig.console->Progress("FOO.2", step.done, 65536);
    rig.Pump();
    EXPECT_EQ(rig.terminal.Text(13), step.row13);
    EXPECT_EQ(rig.terminal.row, 13);
    EXPECT_EQ(rig.terminal.col, 1);
    EXPECT_EQ(rig.screen.Cell(1, 13), ' ');
  }
  rig.console->WriteLn("Created FOO.2         61440 bytes");
  rig.Pump();
  rig.ExpectTerminalIsScreen();
  // Left standing when the run ends, it goes.
  at_ms(800);
  rig.console->Progress("FOO.3", 65536, 65536);
  rig.Pump();
  EXPECT_EQ(rig.terminal.Text(14), "Writing FOO.3   65536 of 65536 bytes (100%)");
  rig.console->Finish();
  rig.Pump();
  EXPECT_EQ(rig.terminal.Text(14), "");
}

// A signal that ends the run mid-copy leaves the prompt's row clear of the
// progress line.
TEST(TerminalRenderer, EndBySignalErasesTheProgress) {
  Rig rig({80, 25});
  std::chrono::steady_clock::time_point now{};
  rig.renderer->SetClock([&now] { return now; });
  rig.console->ClearScreen();
  rig.console->WriteLn("Created FOO.1");
  rig.console->Progress("FOO.2", 1, 4);
  now += std::chrono::seconds(1);
  rig.console->Progress("FOO.2", 2, 4);
  rig.Pump();
  ASSERT_EQ(rig.terminal.Text(2), "Writing FOO.2   2 of 4 bytes (50%)");
  RestoreTerminalNow();  // what the handler of an ending signal writes
  rig.Pump();
  EXPECT_EQ(rig.terminal.Text(2), "");
  EXPECT_EQ(rig.terminal.row, 2);
  EXPECT_EQ(rig.terminal.Text(1), "Created FOO.1");
}

// A copy stopped (Ctrl-Z) and continued: the stop leaves the terminal to
// the shell below the screen's rows, whole-screen scrolling again; the shell
// writes its lines; once continued, the copy's next look at its progress
// draws the screen anew over them.
TEST(TerminalRenderer, CopyContinuedAfterAStopIsDrawnAnew) {
  for (TerminalSize size : {TerminalSize{80, 25}, TerminalSize{120, 40}}) {
    SCOPED_TRACE(SizeName(size));
    Rig rig(size);
    std::chrono::steady_clock::time_point now{};
    rig.renderer->SetClock([&now] { return now; });
    rig.console->ClearScreen();
    for (int n = 1; n <= 20; ++n) rig.console->WriteLn("Created FOO." + std::to_string(n));
    rig.Settle();
    rig.console->Progress("FOO.21", 1, 4);
    RestoreTerminalForStop();
    rig.Pump();
    EXPECT_TRUE(rig.terminal.WholeScreenScrolls());
    EXPECT_EQ(rig.terminal.row, 21);
    for (const char* line : {"[1] + Stopped  vorn BIG -p30", "$ fg", "vorn BIG -p30"})
      rig.terminal.ShellLine(line);
    rig.redraw = true;
    now += std::chrono::milliseconds(10);
    rig.console->Progress("FOO.21", 2, 4);
    rig.Pump();
    rig.ExpectTerminalIsScreen();
    EXPECT_EQ(rig.terminal.ScrollBottom(), kScreenRows);
  }
}

// Where the screen's rows are not the terminal's (before the first clear,
// a small terminal) nothing is drawn for the progress.
TEST(TerminalRenderer, NoProgressOutsideTheScreensRows) {
  for (bool clear : {false, true}) {
    Rig rig(clear ? TerminalSize{80, 24} : TerminalSize{80, 25});
    std::chrono::steady_clock::time_point now{};
    rig.renderer->SetClock([&now] { return now; });
    if (clear) rig.console->ClearScreen();
    rig.console->WriteLn("Created FOO.1");
    rig.Pump();
    for (int ms = 0; ms <= 2000; ms += 100) {
      now = std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(ms);
      rig.console->Progress("FOO.2", ms, 2000);
    }
    EXPECT_EQ(rig.Output(), "");
  }
}

}  // namespace
}  // namespace vorn
