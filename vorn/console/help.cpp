// The help pages shown when vorn is started without arguments: the five
// pages of the switches and their examples, then the long options.
#include "vorn/console/help.h"

#include <string>
#include <vector>

#include "vorn/base/way_out.h"
#include "vorn/console/frame.h"

namespace vorn {
namespace {

// One line of a page: the screen row it occupies and its text, leading
// blanks included (the frame covers the first one).
struct HelpLine {
  // 1-based. Rows must rise within a page, because WriteLines only moves downward: a row at or
  // above the one already reached would be written at the current row instead.
  int row;
  std::string text;
};

// One screen of help, drawn by ShowPage in layers: the lines first, then the frame, then the
// rules. Later layers overwrite earlier ones, so a page's data has to leave free the cells that
// the frame and the rules take.
struct HelpPage {
  std::vector<HelpLine> lines;
  // Rows that get a horizontal rule across the inside of the frame. A row listed here should have
  // no entry in the lines, since the rule would replace its text.
  std::vector<int> separators;
  // Line ends after the last line; they only move the cursor.
  int extra_line_ends;
  // True when the page waits for a key before the next one is shown. With false, ShowPage returns
  // at once and the page stays on the screen, which suits the last page.
  bool prompt;
};

// The frame takes rows 1 to 24, which leaves rows 2 to 23 for a page's text. The prompt goes on
// the row below the frame, where neither the frame nor a rule can overwrite it.
constexpr int kFrameBottom = 24;
constexpr int kPromptRow = 25;
// A rule starting at column 2 and 78 characters long ends at column 79, so it meets the frame's
// vertical edges in columns 1 and 80 without replacing them.
constexpr int kRuleColumn = 2;
constexpr int kRuleLength = 78;
constexpr const char* kPrompt = "Press any key to continue";

// The gap before the date is a fixed run of blanks, so a longer version text pushes the date to
// the right, toward the frame's edge.
std::string TitleLine() {
  return std::string("   VORN -- version: ") + kVersionText +
         "                      Last update: " + "12/06/87";
}

// Built on the first call and kept for the rest of the run; callers share the one table by
// reference. Each entry gives the lines, the rule rows, the extra line ends and the prompt flag,
// in that order. A text may use columns up to 79: the frame is drawn over it afterwards, and its
// right edge would replace an 80th character.
const std::vector<HelpPage>& Pages() {
  static const std::vector<HelpPage> pages = {
      {{
           {2, TitleLine()},
           {5, "   VORN breaks big files into smaller ones.  A number of options are"},
           {6, "   supported to determine exactly where the breaks take place."},
           {8, "   Usage:"},
           {9, "     A>VORN infile [-switches]"},
           {11, "   \"Infile\" is a unambiguous file name.  The original input file"},
           {12, "   will be unchanged.  The output files will have the same stem as the "},
           {13, "   input file, but the extension will be numbered consecutively from 1."},
           {14, "   For example, if you break FOO.BAR into three smaller files, FOO.BAR"},
           {15, "   will be unchanged, and there will be three output files--FOO.1, FOO.2"},
           {16, "   and FOO.3."},
           {18, "   Each switch requires a separate switch character (e.g., \"-a -b\" rather"},
           {19, "   than \"-ab\"."},
           {21, "   See following screens for a description of switches."},
       },
       {4, 7},
       1,
       true},
      {{
           {2, "   Command line options:"},
           {4, "   This table summarizes command line options.  Options can be preceded"},
           {5, "   by a hyphen(-) or a slash(/) and can be upper or lower case."},
           {7, "   These options determine how much of the file will be output"},
           {9, "      -Bx           Beginning byte to extract (default = 1)"},
           {10, "      -Ex           Ending byte to extract (default = end of file)"},
           {12, "   These options determine how the file will be partitioned.  They"},
           {13, "   are mutually-exclusive."},
           {15, "      -Px           Vorn file into x pieces (default = 2)"},
           {16, "      -Sxxx         Vorn file into xxx-sized pieces"},
           {18, "   These options determine where the data comes from and where it goes."},
           {20, "      -Ifilename    Read input from \"filename\""},
           {21, "      -Odirectory   Send output to \"directory\""},
           {22, "      -T            Trample over existing files--overwrite them"},
       },
       {3, 6, 11, 17},
       2,
       true},
      {{
           {2, "   Command line options (continued):"},
           {4, "   These options determine if the break will occur at a precise byte"},
           {5, "   or at a set of characters near the computed boundary.  -R and -X are"},
           {6, "   mutually-exclusive.  -N, -A, -H, -L, -C and -W have no meaning if -X is"},
           {7, "   selected.  -R is the default option."},
           {9, "      -R           Try to vorn at a \"return\" character (usually CR/LF)"},
           {10, "        -Nfoo      Define a sequence of \"return\" characters (i.e.,\"foo\")"},
           {11, "        -A         Vorn after the \"return\" characters (default)"},
           {12, "        -H         Vorn before the \"return\" characters"},
           {13, "        -Lxxx      Limit search for \"return\" characters to xxx bytes"},
           {14, "        -C         Make \"return\" string case sensitive"},
           {15, "        -W         Vorn at each occurrence of the \"return\" string"},
           {16, "      -X           Vorn at exact computed byte"},
           {18, "   Other options"},
           {20, "      -Mxxx        Define the maximum number of vorns (default = 256)"},
           {21, "      -Gxxx        Start output file numbering with xxx"},
           {22, "      -Q           Quiet.  Do not show program status on screen"},
           {23, "      -Z           Do not insert a Ctrl-Z EOF at end of each output file"},
       },
       {3, 17},
       0,
       true},
      {{
           {2, "   For example, VORN foo.bat -p5"},
           {3, "     vorns the foo.bat program into five files of approximately"},
           {4, "     equal size.  The breaks take place after a CR/LF pair."},
           {6, "   VORN foo.bat -s2000 -x -q"},
           {7, "     vorns foo.bat into 2000-byte pieces.  The first vorn occurs exactly at"},
           {8, "     byte 2000.  Do not show program status on the screen."},
           {10, "   VORN foo.bat -e2000"},
           {11, "     copies the first 2000 bytes of foo.bat to FOO.1"},
           {13, "   VORN foo.bat -e2000 -p2"},
           {14, "     puts the first 2000 bytes of foo.bat into 2 files of 1000 bytes each"},
           {16, "   VORN foo.bat -b3000 -e3999 -p2 -r -t"},
           {17, "     puts the 1000 bytes in foo.bat between byte 3000 and 3999 into 2"},
           {18, "     files, FOO.1 and FOO.2.  The vorn will occur at the first CR/LF"},
           {19, "     pair after byte 3500.  "},
       },
       {},
       1,
       true},
      {{
           {2, "   VORN foo.bat -s20000 -nMSG: -oD:\\VORNOUT -g5"},
           {3, "     vorns foo.bat into pieces of approximately 20,000 bytes."},
           {4, "     The first vorn will occur immediately after the first occurrence"},
           {5, "     of the string \"MSG:\" (case insensitive) after byte 20000."},
           {6, "     The output files will be D:\\VORNOUT\\FOO.5, FOO.6, etc."},
           {8, "   VORN cserv.thd -p10 -n#: -h -l2000"},
           {9, "     vorns cserv.thd into about 10 pieces, with the breaks occurring"},
           {10, "     immediately before the character string \"#:\" (used by Compuserve"},
           {11, "     forum software to designate a new message).  VORN will search up"},
           {12, "     to 2000 bytes past the computed break point for the \"#:\" string."},
           {13, "     If it cannot find \"#:\" within 2000 bytes, it will give up and"},
           {14, "     break at the computed point."},
           {16, "   VORN cserv.thd -h -n#: -w"},
           {17, "     vorns cserv.thd into many files--one for each occurrence of the"},
           {18, "     \"#:\" string.  The -w switch implies an unlimited search limit and"},
           {19, "     overrides the -P, -S and -X switches."},
           {21, "   VORN foo.bar -n$0D$0A -p3"},
           {22, "     This example shows how to put hex codes in the \"return\" string.  The"},
           {23, "     codes must be exactly two digits and must be preceded by a dollar sign."},
       },
       {},
       0,
       true},
      // The long options, one line each, in their groups; the last row of
      // each of the first two groups is left free, so that an option can
      // join a group without moving the rows after it.
      {{
           {2, "   Long options:"},
           {4, "   These options shape a split.  They may stand anywhere among the switches."},
           {6, "      --manifest         Also write STEM.sha256, each piece's SHA-256"},
           {7, "      --header[=N]       Put the first N lines atop each piece (default = 1)"},
           {8, "      --digits=N         Number the pieces with at least N digits (FOO.001)"},
           {9, "      --threads=N        Copy N pieces at once (1 to 32)"},
           {10, "      --at-most          Make -S pieces at most xxx bytes, end mark included"},
           {11, "      --stem=NAME        Name the pieces NAME.1, NAME.2, ... as spelled"},
           {12, "      --recovery=N       Write N PAR2 recovery slices too (implies --manifest)"},
           {14, "   These options are runs of their own and come first on the command line."},
           {16, "      --verify MANIFEST  Check every piece the manifest names"},
           {17, "      --join MANIFEST    Join the pieces into the input's range (-O, -T)"},
           {18, "      --repair MANIFEST  Rebuild the bad pieces from the recovery files"},
           {20, "   These options must be given alone."},
           {22, "      --help             Show these screens"},
           {23, "      --version          Show the program's name and version"},
       },
       {3, 13, 19},
       0,
       false},
  };
  return pages;
}

// Writes the lines row by row from the top: row 1 stays empty for the
// frame, and each row without text takes one more line end, so the text
// lands on its rows without any cursor placement.
void WriteLines(Console& console, const HelpPage& page) {
  console.WriteLn();
  // The row the cursor is on, counted here rather than asked of the console. The count starts at 2
  // because the line end above has just left row 1.
  int row = 2;
  for (const HelpLine& line : page.lines) {
    // Steps over the rows that have no text. On the first page the title leaves the count at 3 and
    // the next text belongs on row 5, so two line ends are written, for rows 3 and 4. Rows meant
    // for rules are passed in the same way and filled in later.
    for (; row < line.row; ++row) console.WriteLn();
    console.WriteLn(line.text);
    // Matches the line end WriteLn has just written. The count stays right only while a text fits
    // on one row; one that ran over would shift every line after it.
    ++row;
  }
  for (int i = 0; i < page.extra_line_ends; ++i) console.WriteLn();
}

// Places the cursor itself for each rule, so the order of the rows does not matter. It leaves the
// cursor behind the last rule, and ShowPage has to move it before anything else is written.
void DrawRules(Console& console, const std::vector<int>& rows) {
  for (int row : rows) {
    console.GotoXY(kRuleColumn, row);
    RepeatChar(console, kSingleLine, kRuleLength);
  }
}

// The pages are only for a reader: once the transcript's reader has gone
// (the pipe closed), the help ends as if it had been read to its end. The
// page is written first, so that a pipe closed before it is known now,
// not only after a key that nobody would press.
void EndIfUnread(Console& console) {
  console.Output().BeforeInput();
  // Exit code 0, the same as WaitKey gives for a Ctrl-C, so leaving the help early by either way
  // is not reported as an error.
  if (console.Output().ReaderGone()) EndRun(0);
}

// The order of the steps matters. WriteLines counts its rows from the top, so it relies on the
// screen having just been cleared, and the frame and the rules are drawn over the finished text.
void ShowPage(Console& console, const HelpPage& page) {
  console.ClearScreen();
  WriteLines(console, page);
  // Must follow the text: each line begins with a blank in column 1, which would wipe out the
  // frame's left edge if it were written later.
  DrawBox(console, 1, 1, kScreenCols, kFrameBottom, kDoubleLine);
  DrawRules(console, page.separators);
  if (page.prompt) {
    console.GotoXY(1, kPromptRow);
    console.Write(kPrompt);
    // Has to come after the prompt is written and before the wait, so that the check covers the
    // complete page and a run whose reader has gone does not stop for a key.
    EndIfUnread(console);
    WaitKey(console);
  } else {
    // After the rules the cursor still stands on the last rule's row, in the middle of the page.
    // Moving it to the frame's bottom row means that whatever ends the output continues from the
    // end of the page, not from inside it.
    console.GotoXY(1, kFrameBottom);
  }
}

}  // namespace

// May not return: on a page with a prompt, a Ctrl-C or a closed transcript ends the run. When no
// key can ever come, WaitKey returns at once and the pages follow one another without a stop.
// After the last page control goes back to the caller, which decides how the run ends.
void ShowHelp(Console& console) {
  for (const HelpPage& page : Pages()) ShowPage(console, page);
}

}  // namespace vorn
