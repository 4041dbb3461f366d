// Parameter files as the reader sees them: the shared quote, the depth limit.
#include <gtest/gtest.h>

#include "tests/unit/fileio_test_dir.h"
#include "tests/unit/test_console.h"
#include "vorn/cmdline/reader.h"

namespace vorn {
namespace {

using testing::TestDir;

struct ReadResult {
  RunSettings settings;
  RunState state;
  testing::TestConsole con;
};

void Read(ReadResult& r, const std::vector<std::string>& words) {
  ReadCommandLine(words, r.settings, r.state, r.con.console);
}

TEST(ParamFile, DashAndStemLinesAreArgumentsAsOnTheCommandLine) {
  TestDir dir;
  std::string name = dir.Write("params.txt", "  -  \n--stem=Batch One\n-s10\n");
  ReadResult r;
  Read(r, {"FOO", "-F" + name});
  EXPECT_TRUE(r.settings.InputIsStandard);
  EXPECT_EQ(r.settings.InputFName, "/DEV/STDIN");
  // A line is one argument whatever it holds: its blank is the stem's.
  EXPECT_EQ(r.settings.PieceStem, "Batch One");
  EXPECT_FALSE(r.settings.ParamError);
  EXPECT_EQ(r.con.screen.LastNonBlankRow(), 0) << r.con.Rows();

  std::string bad = dir.Write("bad.txt", "--stem=out/part\n");
  ReadResult refused;
  Read(refused, {"FOO", "-F" + bad});
  EXPECT_TRUE(refused.settings.ParamError);
  EXPECT_EQ(refused.settings.PieceStem, "");
  EXPECT_EQ(refused.con.Rows(1, 2),
            "Error specifying --stem=out/part:\n"
            "a stem is a plain file name: no directory or drive, not empty, not only dots.\n");
}

TEST(ParamFile, AQuotedReturnStringRunsOnPastTheEndOfItsFile) {
  TestDir dir;
  // Opened in the file, closed on the command line; the -F line inside the
  // quote is part of the string, not a file to read.
  std::string name = dir.Write("params.txt", "-N\"ab\n-Fnone.txt\n");
  ReadResult r;
  Read(r, {"-F" + name, "cd\"", "-T"});
  EXPECT_EQ(r.settings.ReturnStr, "ab-Fnone.txtcd");
  EXPECT_TRUE(r.settings.Trample);
  EXPECT_EQ(r.con.screen.LastNonBlankRow(), 0) << r.con.Rows();

  // Opened in a nested file, closed in the file that named it.
  std::string inner = dir.Write("inner.txt", "-N\"x\n");
  std::string outer = dir.Write("outer.txt", "-F" + inner + "\n  y z\"  \n-Q\n");
  ReadResult nested;
  Read(nested, {"-F" + outer});
  EXPECT_EQ(nested.settings.ReturnStr, "xy z");
  EXPECT_FALSE(nested.settings.ShowStatus);
}

TEST(ParamFile, AFileNamingItselfStopsAtTheLimitAndReadingGoesOn) {
  TestDir dir;
  std::string name = dir / "self.txt";
  dir.Write("self.txt", "-F" + name + "\n-G7\n");
  ReadResult r;
  Read(r, {"-F" + name, "-P3"});
  EXPECT_EQ(r.con.screen.RowText(1), "Parameter files nested too deeply--" + name);
  EXPECT_EQ(r.con.screen.LastNonBlankRow(), 1);
  EXPECT_TRUE(r.settings.ParamError);
  EXPECT_EQ(r.settings.StartFileNum, 7);
  EXPECT_EQ(r.settings.NumPartitions, 3);
}

}  // namespace
}  // namespace vorn
