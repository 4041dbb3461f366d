// The status panel and the run report, as rows of the screen.
#include <gtest/gtest.h>

#include "test_console.h"
#include "vorn/console/panel.h"

namespace vorn {
namespace {

// Draws the status panel and the run report on a test console and compares whole rows of its
// screen, so text that moves by one column fails. Panel makes the four Show calls from top to
// bottom on one console, and Framed builds the nine rows they should leave; the stream cases call
// ShowStreamPanel but are held to the same frame. The report tests fill in a RunState by hand
// before calling ReportPiece and ReportTotals, so they depend on no real split.
Real R(double v) {
  return Real::FromDouble(v);
}

// Draws the whole panel the way a run does.
std::string Panel(RunSettings s, double size, double begin, double end, double extract,
                  int64_t pieces, double piece_size, testing::TestConsole& tc) {
  ShowPanelHead(tc.console, s, "FOO.BAR", R(size));
  ShowRange(tc.console, s, R(begin), R(end), R(size));
  ShowExtractSize(tc.console, s, R(extract), R(size));
  ShowPlan(tc.console, s, pieces, R(piece_size));
  return tc.Rows(1, 9);
}

// Callers pass six inside rows, which with the two borders and the blank row below make the nine
// rows that Panel reads back. A missing row must be given as an empty string, or the bottom border
// is expected too high.
std::string Framed(const std::vector<std::string>& inside) {
  // The top border fills the screen's width: 1 corner, 66 bars, 10 characters of title, 2 bars and
  // 1 corner make 80.
  std::string top =
      "\xc9" + std::string(66, '\xcd') + " VORN 3.0 " + std::string(2, '\xcd') + "\xbb\n";
  std::string rows;
  for (const std::string& text : inside) {
    std::string row = "\xba" + text;
    // Padding to 79 puts the right bar in column 80; text over 78 characters would be cut here.
    row.resize(79, ' ');
    rows += row + "\xba\n";
  }
  return top + rows + "\xc8" + std::string(78, '\xcd') + "\xbc\n\n";
}

// A range from 1 to the file's size counts as the whole file: the range and extracted-size rows
// are left out, and the plan rows move up into their place.
TEST(Panel, WholeFile) {
  testing::TestConsole tc;
  EXPECT_EQ(
      Panel(RunSettings{}, 10000, 1, 10000, 10000, 3, 3334, tc),
      Framed({"               Vornping: FOO.BAR", "        Input file size:     10000",
              "   Number of partitions:         3", "         Partition size:      3334", "", ""}));
  EXPECT_EQ(tc.screen.WhereX(), 1);
  EXPECT_EQ(tc.screen.WhereY(), 10);
}

// The first byte is given as 1.5 and shown as 2, so a fraction is rounded for display, not cut
// off.
TEST(Panel, RangeRowsAndExtractedSize) {
  testing::TestConsole tc;
  std::string size_row = "        Input file size:      9000";
  size_row.resize(43, ' ');  // the right column begins in column 45
  std::string last_row(43, ' ');
  EXPECT_EQ(Panel(RunSettings{}, 9000, 1.5, 3999, 3999, 2, 2000, tc),
            Framed({"               Vornping: FOO.BAR", size_row + " First byte:         2",
                    last_row + "  Last byte:      3999", " Size of extracted file:      3999",
                    "   Number of partitions:         2", "         Partition size:      2000"}));
}

TEST(Panel, EachOccurrenceHasNoPlanRowsAndQuietShowsNothing) {
  testing::TestConsole tc;
  RunSettings each;
  each.BreakEach = true;
  // The 2 pieces of size 1 passed here must not appear. The frame keeps its height all the same,
  // and the cursor still ends in row 10.
  EXPECT_EQ(Panel(each, 50, 1, 50, 50, 2, 1, tc),
            Framed({"               Vornping: FOO.BAR", "        Input file size:        50", "",
                    "", "", ""}));
  EXPECT_EQ(tc.screen.WhereY(), 10);

  testing::TestConsole quiet;
  // Text already on the screen shows that a quiet run neither clears it nor moves the cursor
  // before the later calls.
  quiet.console.Write("before");
  RunSettings q;
  q.ShowStatus = false;
  // The range 2 to 40 of 50 bytes would bring out the range and extracted-size rows if the status
  // were shown.
  Panel(q, 50, 2, 40, 39, 2, 20, quiet);
  RunState st;
  ReportPiece(quiet.console, q, st, false);
  ReportTotals(quiet.console, q, st, 1);
  EXPECT_EQ(quiet.Rows(1, 2), "before\n\n");
}

// The stream's panel: the word "stream" wherever a file's panel shows its
// size or a value that follows from it, the rows where a file's would be.
TEST(Panel, StreamShowsTheWordForWhatOnlyItsEndWouldTell) {
  struct Case {
    const char* what;
    RunSettings settings;
    StreamPanel panel;
    std::vector<std::string> inside;
  };
  RunSettings by_size;
  by_size.UseSize = true;
  by_size.UsePartitions = false;
  RunSettings range;
  range.BeginByte = R(3000);
  range.EndByte = R(3999);
  range.NumPartitions = 1;
  RunSettings from;
  from.BeginByte = R(500);
  from.NumPartitions = 1;
  RunSettings each;
  each.BreakEach = true;
  std::string size_row = "        Input file size:    stream";
  size_row.resize(43, ' ');
  std::string last_row(43, ' ');
  const Case cases[] = {
      {"-S",
       by_size,
       {false, false, true, R(20000)},
       {"               Vornping: FOO.BAR", "        Input file size:    stream",
        "   Number of partitions:    stream", "         Partition size:     20000", "", ""}},
      {"-B -E",
       range,
       {true, true, false, R(0)},
       {"               Vornping: FOO.BAR", size_row + " First byte:      3000",
        last_row + "  Last byte:      3999", "   Number of partitions:         1",
        "         Partition size:    stream", ""}},
      {"-B",
       from,
       {false, true, false, R(0)},
       {"               Vornping: FOO.BAR", size_row + " First byte:       500",
        last_row + "  Last byte:    stream", "   Number of partitions:         1",
        "         Partition size:    stream", ""}},
      {"-W",
       each,
       {false, true, false, R(0)},
       {"               Vornping: FOO.BAR", "        Input file size:    stream", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    testing::TestConsole tc;
    RunSettings s = c.settings;
    // ShowStreamPanel takes the file's name from the settings, whereas ShowPanelHead is handed it
    // as an argument.
    s.InputFName = "FOO.BAR";
    ShowStreamPanel(tc.console, s, c.panel);
    EXPECT_EQ(tc.Rows(1, 9), Framed(c.inside)) << c.what;
    EXPECT_EQ(tc.screen.WhereY(), 10) << c.what;
  }
}

TEST(Report, PieceLinesAndTotals) {
  testing::TestConsole tc;
  RunSettings s;
  s.DebugMode = true;
  RunState st;
  st.CountColumn = CountColumnFor("");
  st.OutName = "FOO.1";
  st.OutFileSize = R(3083);
  st.NotMatched = true;
  ReportPiece(tc.console, s, st, false);
  st.OutName = "FOO.2";
  st.OutFileSize = R(812);
  st.NotMatched = false;
  ReportPiece(tc.console, s, st, true);
  // The sum of the two pieces, 3083 + 812. The count field is nine wide and ends in column 27,
  // under the rules and in the total alike.
  st.TotalWritten = R(3895);
  ReportTotals(tc.console, s, st, 2);
  EXPECT_EQ(tc.Rows(1, 8),
            "1   TRUE\n"
            "Created FOO.1          3083 bytes  (return string not matched)\n"
            "Created FOO.2           812 bytes\n"
            "\n"
            "                  ---------\n"
            "Total                  3895 bytes (includes 2 EOF marks)\n"
            "                  =========\n"
            "\n");
}

// The count normally starts in column 19. "Created ABCDEFG.10" ends in column 18 and just fits;
// the two longer names end in columns 19 and 20, so their counts follow directly instead of
// overwriting them.
TEST(Report, ALongNameIsNotCoveredByItsCount) {
  testing::TestConsole tc;
  RunSettings s;
  RunState st;
  st.CountColumn = CountColumnFor("");
  for (const char* name : {"ABCDEFGHI.10", "ABCDEFGH.10", "ABCDEFG.10"}) {
    st.OutName = name;
    st.OutFileSize = R(3083);
    ReportPiece(tc.console, s, st, true);
  }
  EXPECT_EQ(tc.Rows(1, 3),
            "Created ABCDEFGHI.10     3083 bytes\n"
            "Created ABCDEFGH.10     3083 bytes\n"
            "Created ABCDEFG.10     3083 bytes\n");
}

TEST(Report, ExactBreaksNoEndMarksAndLongDirectories) {
  testing::TestConsole tc;
  RunSettings s;
  // With UseReturn off, the note about an unmatched return string stays away even though
  // NotMatched is set below.
  s.UseReturn = false;
  s.NoCtrlZ = true;
  RunState st;
  std::string dir = std::string(62, 'D') + "\\";
  st.CountColumn = CountColumnFor(dir);  // beyond column 80: placements are ignored
  st.OutName = dir + "FOO.1";
  st.OutFileSize = R(5);
  st.NotMatched = true;
  ReportPiece(tc.console, s, st, true);
  st.TotalWritten = R(5);
  ReportTotals(tc.console, s, st, 1);
  // The name ends in column 76, so the nine-wide count wraps: four of its blanks finish row 1, and
  // the other four begin row 2 before the 5.
  std::string line = "Created " + dir + "FOO.1" + "        5 bytes";
  // The row ends in blanks, which the rows do not show.
  EXPECT_EQ(tc.Rows(1, 6), line.substr(0, 76) + "\n" + line.substr(80) + "\n\n---------\n" +
                               "Total        5 bytes\n=========\n");
}

}  // namespace
}  // namespace vorn
