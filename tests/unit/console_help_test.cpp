// The help pages, row by row against their golden screens, and the key
// waits between them.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "vorn/base/way_out.h"
#include "vorn/console/cp437.h"
#include "vorn/console/help.h"

namespace vorn {
namespace {

// Compares the screens ShowHelp draws with a table of expected pages, and checks how it behaves at
// each key wait. ExpectedRows turns a kPages entry into 25 rows of screen bytes, and ExpectPage
// holds them against recorded rows. BurstKeyboard records the screen at every wait, so the last
// page, which has no wait, is read from the screen after ShowHelp returns. Runs that end the
// process go through EXPECT_EXIT, where a renderer's Finish prints the last screen to standard
// error for the pattern to match.
struct Line {
  // Counts from 1, as the screen does; ExpectedRows subtracts 1 to index its vector.
  int row;
  // Includes the blank in column 1 that the frame's left side later covers, so a count of 3 shows
  // as two blanks inside the frame.
  int leading_blanks;
  // Starts at column 1, not inside the frame, so it must begin with at least one blank or the
  // frame would cover a letter.
  std::string text;
};

struct Page {
  std::vector<Line> lines;
  // Rows, counted from 1, that hold a single rule instead of text.
  std::vector<int> rules;
  // When false, row 25 is expected to be blank, not merely left unchecked.
  bool prompt;
};

// The pages as the program's help describes them; the leading-blank count
// beside each line is a check on the text.
const std::vector<Page> kPages = {
    {{
         {2, 3, "   VORN -- version: 3.0                      Last update: 12/06/87"},
         {5, 3, "   VORN breaks big files into smaller ones.  A number of options are"},
         {6, 3, "   supported to determine exactly where the breaks take place."},
         {8, 3, "   Usage:"},
         {9, 5, "     A>VORN infile [-switches]"},
         {11, 3, "   \"Infile\" is a unambiguous file name.  The original input file"},
         {12, 3, "   will be unchanged.  The output files will have the same stem as the "},
         {13, 3, "   input file, but the extension will be numbered consecutively from 1."},
         {14, 3, "   For example, if you break FOO.BAR into three smaller files, FOO.BAR"},
         {15, 3, "   will be unchanged, and there will be three output files--FOO.1, FOO.2"},
         {16, 3, "   and FOO.3."},
         {18, 3, "   Each switch requires a separate switch character (e.g., \"-a -b\" rather"},
         {19, 3, "   than \"-ab\"."},
         {21, 3, "   See following screens for a description of switches."},
     },
     {4, 7},
     true},
    {{
         {2, 3, "   Command line options:"},
         {4, 3, "   This table summarizes command line options.  Options can be preceded"},
         {5, 3, "   by a hyphen(-) or a slash(/) and can be upper or lower case."},
         {7, 3, "   These options determine how much of the file will be output"},
         {9, 6, "      -Bx           Beginning byte to extract (default = 1)"},
         {10, 6, "      -Ex           Ending byte to extract (default = end of file)"},
         {12, 3, "   These options determine how the file will be partitioned.  They"},
         {13, 3, "   are mutually-exclusive."},
         {15, 6, "      -Px           Vorn file into x pieces (default = 2)"},
         {16, 6, "      -Sxxx         Vorn file into xxx-sized pieces"},
         {18, 3, "   These options determine where the data comes from and where it goes."},
         {20, 6, "      -Ifilename    Read input from \"filename\""},
         {21, 6, "      -Odirectory   Send output to \"directory\""},
         {22, 6, "      -T            Trample over existing files--overwrite them"},
     },
     {3, 6, 11, 17},
     true},
    {{
         {2, 3, "   Command line options (continued):"},
         {4, 3, "   These options determine if the break will occur at a precise byte"},
         {5, 3, "   or at a set of characters near the computed boundary.  -R and -X are"},
         {6, 3, "   mutually-exclusive.  -N, -A, -H, -L, -C and -W have no meaning if -X is"},
         {7, 3, "   selected.  -R is the default option."},
         {9, 6, "      -R           Try to vorn at a \"return\" character (usually CR/LF)"},
         {10, 8, "        -Nfoo      Define a sequence of \"return\" characters (i.e.,\"foo\")"},
         {11, 8, "        -A         Vorn after the \"return\" characters (default)"},
         {12, 8, "        -H         Vorn before the \"return\" characters"},
         {13, 8, "        -Lxxx      Limit search for \"return\" characters to xxx bytes"},
         {14, 8, "        -C         Make \"return\" string case sensitive"},
         {15, 8, "        -W         Vorn at each occurrence of the \"return\" string"},
         {16, 6, "      -X           Vorn at exact computed byte"},
         {18, 3, "   Other options"},
         {20, 6, "      -Mxxx        Define the maximum number of vorns (default = 256)"},
         {21, 6, "      -Gxxx        Start output file numbering with xxx"},
         {22, 6, "      -Q           Quiet.  Do not show program status on screen"},
         {23, 6, "      -Z           Do not insert a Ctrl-Z EOF at end of each output file"},
     },
     {3, 17},
     true},
    {{
         {2, 3, "   For example, VORN foo.bat -p5"},
         {3, 5, "     vorns the foo.bat program into five files of approximately"},
         {4, 5, "     equal size.  The breaks take place after a CR/LF pair."},
         {6, 3, "   VORN foo.bat -s2000 -x -q"},
         {7, 5, "     vorns foo.bat into 2000-byte pieces.  The first vorn occurs exactly at"},
         {8, 5, "     byte 2000.  Do not show program status on the screen."},
         {10, 3, "   VORN foo.bat -e2000"},
         {11, 5, "     copies the first 2000 bytes of foo.bat to FOO.1"},
         {13, 3, "   VORN foo.bat -e2000 -p2"},
         {14, 5, "     puts the first 2000 bytes of foo.bat into 2 files of 1000 bytes each"},
         {16, 3, "   VORN foo.bat -b3000 -e3999 -p2 -r -t"},
         {17, 5, "     puts the 1000 bytes in foo.bat between byte 3000 and 3999 into 2"},
         {18, 5, "     files, FOO.1 and FOO.2.  The vorn will occur at the first CR/LF"},
         {19, 5, "     pair after byte 3500.  "},
     },
     {},
     true},
    {{
         {2, 3, "   VORN foo.bat -s20000 -nMSG: -oD:\\VORNOUT -g5"},
         {3, 5, "     vorns foo.bat into pieces of approximately 20,000 bytes."},
         {4, 5, "     The first vorn will occur immediately after the first occurrence"},
         {5, 5, "     of the string \"MSG:\" (case insensitive) after byte 20000."},
         {6, 5, "     The output files will be D:\\VORNOUT\\FOO.5, FOO.6, etc."},
         {8, 3, "   VORN cserv.thd -p10 -n#: -h -l2000"},
         {9, 5, "     vorns cserv.thd into about 10 pieces, with the breaks occurring"},
         {10, 5, "     immediately before the character string \"#:\" (used by Compuserve"},
         {11, 5, "     forum software to designate a new message).  VORN will search up"},
         {12, 5, "     to 2000 bytes past the computed break point for the \"#:\" string."},
         {13, 5, "     If it cannot find \"#:\" within 2000 bytes, it will give up and"},
         {14, 5, "     break at the computed point."},
         {16, 3, "   VORN cserv.thd -h -n#: -w"},
         {17, 5, "     vorns cserv.thd into many files--one for each occurrence of the"},
         {18, 5, "     \"#:\" string.  The -w switch implies an unlimited search limit and"},
         {19, 5, "     overrides the -P, -S and -X switches."},
         {21, 3, "   VORN foo.bar -n$0D$0A -p3"},
         {22, 5, "     This example shows how to put hex codes in the \"return\" string.  The"},
         {23, 5, "     codes must be exactly two digits and must be preceded by a dollar sign."},
     },
     {},
     true},
    {{
         {2, 3, "   Long options:"},
         {4, 3, "   These options shape a split.  They may stand anywhere among the switches."},
         {6, 6, "      --manifest         Also write STEM.sha256, each piece's SHA-256"},
         {7, 6, "      --header[=N]       Put the first N lines atop each piece (default = 1)"},
         {8, 6, "      --digits=N         Number the pieces with at least N digits (FOO.001)"},
         {9, 6, "      --threads=N        Copy N pieces at once (1 to 32)"},
         {10, 6, "      --at-most          Make -S pieces at most xxx bytes, end mark included"},
         {11, 6, "      --stem=NAME        Name the pieces NAME.1, NAME.2, ... as spelled"},
         {12, 6, "      --recovery=N       Write N PAR2 recovery slices too (implies --manifest)"},
         {14, 3, "   These options are runs of their own and come first on the command line."},
         {16, 6, "      --verify MANIFEST  Check every piece the manifest names"},
         {17, 6, "      --join MANIFEST    Join the pieces into the input's range (-O, -T)"},
         {18, 6, "      --repair MANIFEST  Rebuild the bad pieces from the recovery files"},
         {20, 3, "   These options must be given alone."},
         {22, 6, "      --help             Show these screens"},
         {23, 6, "      --version          Show the program's name and version"},
     },
     {3, 13, 19},
     false},
};

// Every page but the last (the long options) waits for a key.
constexpr int kPageCount = 6;

// An array rather than a pointer, so that sizeof gives the text's length plus its terminating NUL:
// 26 for 25 characters.
constexpr char kPromptText[] = "Press any key to continue";

// Takes the code as uint8_t because the frame's codes, such as 205, do not fit a signed char.
std::string Cells(int count, uint8_t c) {
  return std::string(count, static_cast<char>(c));
}

// The 25 rows of a page as the screen must hold them: the text under the
// double frame over rows 1 and 24 and columns 1 and 80, the single rules on
// the separator rows, and the prompt below the frame.
std::vector<std::string> ExpectedRows(const Page& page) {
  // Every cell starts as a blank, so anything the help leaves where no text, rule or frame belongs
  // shows up as a difference.
  std::vector<std::string> rows(kScreenRows, std::string(kScreenCols, ' '));
  // Replaces as many cells as the text has, which keeps the row 80 cells wide.
  for (const Line& line : page.lines) rows[line.row - 1].replace(0, line.text.size(), line.text);
  // Covers columns 2 to 79 only; on a rule's row the side cells remain the plain double side, 186,
  // with no joining character.
  for (int row : page.rules) rows[row - 1].replace(1, 78, Cells(78, 196));
  // Must come after the texts, whose first blank lies in column 1 and would otherwise wipe out the
  // left side.
  for (int r = 2; r <= 23; ++r) {
    rows[r - 1][0] = static_cast<char>(186);
    rows[r - 1][79] = static_cast<char>(186);
  }
  // 1 + 78 + 1 cells make up the full 80, so the whole row is replaced.
  rows[0] = Cells(1, 201) + Cells(78, 205) + Cells(1, 187);
  rows[23] = Cells(1, 200) + Cells(78, 205) + Cells(1, 188);
  // Leaves out the NUL, which would otherwise become a 26th cell and fail the comparison.
  if (page.prompt) rows[24].replace(0, sizeof kPromptText - 1, kPromptText);
  return rows;
}

// Both sides of a comparison pass through here, so a failure prints characters rather than raw
// bytes. The cast keeps codes above 127 from turning negative where char is signed.
std::string Readable(const std::string& cells) {
  std::string text;
  for (char c : cells) text += Cp437Utf8(static_cast<uint8_t>(c));
  return text;
}

// Returns copies, so a recorded page stays as it was when the next one is drawn over it.
std::vector<std::string> ScreenRows(const ScreenModel& screen) {
  std::vector<std::string> rows;
  for (int r = 1; r <= kScreenRows; ++r) rows.push_back(screen.RowCells(r));
  return rows;
}

// Pages count from 1. The shown rows are indexed unchecked, so there must be kScreenRows of them,
// as ScreenRows gives.
void ExpectPage(const std::vector<std::string>& shown, int page_number) {
  std::vector<std::string> expected = ExpectedRows(kPages[page_number - 1]);
  for (int r = 0; r < kScreenRows; ++r) {
    SCOPED_TRACE("page " + std::to_string(page_number) + " row " + std::to_string(r + 1));
    // EXPECT rather than ASSERT, so one run reports every row of the page that differs.
    EXPECT_EQ(Readable(shown[r]), Readable(expected[r]));
  }
}

// Checks the table against itself, without calling ShowHelp, so a slip in typing a page is told
// apart from a fault in the help.
TEST(HelpText, LeadingBlanksAndWidth) {
  for (const Page& page : kPages) {
    for (const Line& line : page.lines) {
      SCOPED_TRACE(line.text);
      // An empty or all-blank text gives npos here, which matches no count in the table.
      EXPECT_EQ(static_cast<int>(line.text.find_first_not_of(' ')), line.leading_blanks);
      // At most 79 characters, so that column 80 is left for the frame's right side.
      EXPECT_LT(line.text.size(), 80u);
    }
  }
}

// Keys arrive in bursts, one burst for each time the program waits, the way
// a person types at a prompt. The screen is recorded at every wait.
class BurstKeyboard : public Keyboard {
 public:
  // Keeps a reference to the screen, which must outlive the keyboard.
  BurstKeyboard(const ScreenModel& screen, std::deque<std::deque<int>> bursts)
      : screen_(screen), bursts_(std::move(bursts)) {}

  // One entry for each WaitForKey call, in order, even for a wait that gets no key.
  std::vector<std::vector<std::string>> screens;
  // Keys still waiting from an earlier burst when a wait began.
  std::vector<size_t> left_over;

  // Sees the current burst only. Code that drains typed-ahead keys therefore stops at the burst's
  // end and cannot eat the keys meant for the next wait.
  bool KeyWaiting() override { return !current_.empty(); }
  bool WaitForKey() override {
    screens.push_back(ScreenRows(screen_));
    // Taken before the refill below; afterwards it would count the new burst's keys as left over.
    left_over.push_back(current_.size());
    // Keys still unread satisfy the wait by themselves, and the next burst stays queued for a
    // later one.
    if (current_.empty() && !bursts_.empty()) {
      current_ = bursts_.front();
      bursts_.pop_front();
    }
    // False once the bursts have run out: no key will come.
    return !current_.empty();
  }
  int ReadKey() override {
    // Calling front on an empty deque is undefined, so a read without a key has to be answered
    // here.
    if (current_.empty()) return kNoKey;
    int key = current_.front();
    current_.pop_front();
    return key;
  }
  std::string ReadLine(std::size_t) override { return {}; }

 private:
  const ScreenModel& screen_;
  std::deque<std::deque<int>> bursts_;
  std::deque<int> current_;
};

// Members are built in the order they are declared. The keyboard and the console take references
// to the members above them, so that order must stay.
struct HelpConsole {
  explicit HelpConsole(std::deque<std::deque<int>> bursts) : keyboard(screen, std::move(bursts)) {}
  ScreenModel screen;
  NullRenderer renderer;
  BurstKeyboard keyboard;
  Console console{screen, renderer, keyboard};
};

// Five bursts serve the five pages that wait. The third is a function key's pair of codes, 0 and
// 59, so one key press is not always one code.
TEST(ShowHelp, SixPagesOneKeyEach) {
  HelpConsole help({{'a'}, {'b'}, {0, 59}, {' '}, {'\r'}});
  ShowHelp(help.console);
  // ASSERT, because the loop below indexes the recorded screens and would run past the end if
  // there were fewer.
  ASSERT_EQ(help.keyboard.screens.size(), 5u);
  for (int page = 1; page < kPageCount; ++page) ExpectPage(help.keyboard.screens[page - 1], page);
  ExpectPage(ScreenRows(help.screen), kPageCount);
  // The cursor is left at the start of the frame's bottom row, not on the empty row 25.
  EXPECT_EQ(help.screen.WhereX(), 1);
  EXPECT_EQ(help.screen.WhereY(), 24);
}

// The first wait gets x, y and z; one turns the page and the others must be gone by the second
// wait. After two bursts WaitForKey returns false, yet five waits are expected, so the help goes
// on without a key.
TEST(ShowHelp, KeysTypedAheadTurnOnePage) {
  HelpConsole help({{'x', 'y', 'z'}, {'q', 'r'}});
  ShowHelp(help.console);
  ASSERT_EQ(help.keyboard.screens.size(), 5u);
  ExpectPage(help.keyboard.screens[1], 2);
  ExpectPage(help.keyboard.screens[2], 3);
  // Only this catches a key kept for the next prompt: the recorded pages would look the same
  // either way.
  for (size_t left : help.keyboard.left_over) EXPECT_EQ(left, 0u);
}

// Shows what the screen holds when the run ends, for a run that ends in a
// child process: the text between the frame's sides of row 2, and row 25.
class LastScreenRenderer : public Renderer {
 public:
  explicit LastScreenRenderer(const ScreenModel& screen) : screen_(screen) {}
  // Writes to standard error because that is the stream EXPECT_EXIT matches its pattern against.
  void Finish() override {
    // Drops columns 1 and 80, the frame's sides. The text's first blank lies under the left one,
    // so three leading blanks appear as two in the patterns below.
    std::string inside = screen_.RowCells(2).substr(1, 78);
    // For an all-blank row find_last_not_of gives npos, and adding 1 wraps to 0, so the whole
    // string is erased.
    inside.erase(inside.find_last_not_of(' ') + 1);
    std::fprintf(stderr, "row 2 [%s] row 25 [%s]\n", inside.c_str(), screen_.RowText(25).c_str());
  }

 private:
  const ScreenModel& screen_;
};

void ShowHelpUntilEnd(std::deque<std::deque<int>> bursts) {
  ScreenModel screen;
  LastScreenRenderer renderer(screen);
  BurstKeyboard keyboard(screen, std::move(bursts));
  Console console(screen, renderer, keyboard);
  ShowHelp(console);
  // Reached only if ShowHelp returns. 99 tells that apart from the 0 of a run ended at a prompt.
  EndRun(99);
}

TEST(ShowHelpDeathTest, CtrlCAtAPromptEndsWithZeroLeavingThePage) {
  struct Case {
    std::deque<std::deque<int>> bursts;
    const char* last_screen;
  };
  // Code 3 is Ctrl-C. With 'a', 3, 'b' the page shown is still the first, and with 'b', 3 at the
  // second prompt it is still the second: a Ctrl-C anywhere in the burst counts before the page is
  // turned.
  const Case cases[] = {
      {{{3}}, "row 2 \\[  VORN -- version: 3.0 .*\\] row 25 \\[Press any key to continue\\]"},
      {{{'a', 3, 'b'}}, "row 2 \\[  VORN -- version: 3.0 .*\\] row 25 \\[Press any key"},
      {{{'a'}, {3}}, "row 2 \\[  Command line options:\\] row 25 \\[Press any key to continue\\]"},
      {{{'a'}, {'b', 3}}, "row 2 \\[  Command line options:\\] row 25 \\[Press any key"},
      {{{'a'}, {'b'}, {'c'}, {'d', 3}}, "row 2 \\[  For example, VORN foo.bat -p5\\]"},
      {{{'a'}, {'b'}, {'c'}, {'d'}, {3}},
       "row 2 \\[  VORN foo.bat -s20000 -nMSG: -oD:.VORNOUT -g5\\] row 25 \\[Press any key to "
       "continue\\]"},
  };
  for (const Case& c : cases) {
    // The pattern may match anywhere in the output, so some cases stop short of row 25's end. A
    // dot stands in for the backslash in the -O example.
    EXPECT_EXIT(ShowHelpUntilEnd(c.bursts), ::testing::ExitedWithCode(0), c.last_screen);
  }
}

// A transcript whose reader goes once `pages_read` pages have been written.
class ReaderGoesRenderer : public LastScreenRenderer {
 public:
  ReaderGoesRenderer(const ScreenModel& screen, int pages_read)
      : LastScreenRenderer(screen), pages_read_(pages_read) {}
  // Counts pages as they are begun, so the page on the screen is already included.
  void BeforeClear() override { ++pages_; }
  // With 2 pages read, page 2 gives 2 > 2, false, and page 3 gives 3 > 2, true: the reader is
  // found gone with the third page on the screen.
  bool ReaderGone() const override { return pages_ > pages_read_; }

 private:
  int pages_read_;
  int pages_ = 0;
};

// Keys are supplied so that pages can turn until the reader goes. If the help ignored that, it
// would return and the exit code would be 99.
void ShowHelpToAReaderWhoGoes(int pages_read) {
  ScreenModel screen;
  ReaderGoesRenderer renderer(screen, pages_read);
  BurstKeyboard keyboard(screen, {{'a'}, {'b'}, {'c'}, {'d'}});
  Console console(screen, renderer, keyboard);
  ShowHelp(console);
  EndRun(99);
}

TEST(ShowHelpDeathTest, ReaderGoneEndsTheHelpWithZeroAtThatPage) {
  EXPECT_EXIT(ShowHelpToAReaderWhoGoes(0), ::testing::ExitedWithCode(0),
              "row 2 \\[  VORN -- version: 3.0 .*\\] row 25 \\[Press any key to continue\\]");
  // Keys a and b turn the first two pages and the run ends on the third. The dots around
  // "continued" match its parentheses, which would form a group in the pattern.
  EXPECT_EXIT(ShowHelpToAReaderWhoGoes(2), ::testing::ExitedWithCode(0),
              "row 2 \\[  Command line options .continued.:\\] row 25 \\[Press any key");
}

// Exit code 99 shows that ShowHelp returned by itself, and the empty brackets that row 25 holds no
// prompt on the last page.
TEST(ShowHelpDeathTest, LastPageEndsTheHelpWithoutAKey) {
  EXPECT_EXIT(ShowHelpUntilEnd({{'a'}, {'b'}, {'c'}, {'d'}, {'e'}}), ::testing::ExitedWithCode(99),
              "row 2 \\[  Long options:\\] row 25 \\[\\]");
}

}  // namespace
}  // namespace vorn
