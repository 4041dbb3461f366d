// Validation of the settings: every test runs, in order.
#include <gtest/gtest.h>

#include "test_console.h"
#include "vorn/cmdline/reader.h"
#include "vorn/run/run.h"

namespace vorn {
namespace {

// Takes argument lists through ReadCommandLine and then Validate on a console held in memory, and
// keeps the resulting settings with the text left on the screen. The tests compare the number of
// pieces, the error flag and the exact messages. Both calls write to the same screen, so the
// expected text covers the reader's messages as well as the validator's.
struct Checked {
  RunSettings s;
  std::string screen;
};

Checked Validated(const std::vector<std::string>& args) {
  testing::TestConsole tc;
  Checked out;
  RunState st;
  ReadCommandLine(CommandTailWords(args), out.s, st, tc.console);
  Validate(out.s, st, tc.console);
  // Rows stop at the last one with text, so a run without messages gives an empty string, while
  // blank rows between messages stay as bare newlines.
  out.screen = tc.Rows(1, tc.screen.LastNonBlankRow());
  return out;
}

TEST(Validate, DefaultNumberOfPieces) {
  struct Case {
    std::vector<std::string> args;
    int pieces;
  };
  // The default is 2 pieces for the whole file and 1 once a real range is given. -B0, or -B1 with
  // -E99999999, still means the whole file, and -P999 also ends up as 2.
  const Case cases[] = {
      {{"f"}, 2},          {{"f", "-B0"}, 2}, {{"f", "-B1", "-E99999999"}, 2},
      {{"f", "-P999"}, 2}, {{"f", "-B2"}, 1}, {{"f", "-E5000"}, 1},
      {{"f", "-P7"}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    Checked v = Validated(c.args);
    EXPECT_EQ(v.s.NumPartitions, c.pieces);
    EXPECT_FALSE(v.s.ParamError);
    EXPECT_EQ(v.screen, "");
    EXPECT_GE(v.s.BeginByte, Real(int16_t{1}));
  }
}

TEST(Validate, MessagesInOrder) {
  struct Case {
    std::vector<std::string> args;
    std::string screen;
  };
  // One error does not hide the next: the last row collects all its messages. Its "---2" is the
  // message's own "--" followed by the rejected text "-2".
  const Case cases[] = {
      {{}, "\nNo input file name found.\n"},
      {{"-Bx", "-p3"}, "Error specifying beginning column--x\n\nNo input file name found.\n"},
      {{"f", "-B10", "-E5"}, "The beginning byte cannot be greater than the ending byte.\n"},
      {{"f", "-P0"},
       "Invalid number of partitions specified.\n"
       "-P option used, but no number of partitions entered or partitions <= 0.\n"
       "Partitions must be positive when this option is used.\n"},
      {{"f", "-P0", "-S5"}, "Invalid number of partitions specified.\n"},
      {{"f", "-S0"},
       "-S option used, but no size entered or size <= 0.\n"
       "Size must be positive when this option is used.\n"},
      {{"-P-2", "-B9", "-E3"},
       "Error specifying number of partitions---2\n"
       "The beginning byte cannot be greater than the ending byte.\n"
       "-P option used, but no number of partitions entered or partitions <= 0.\n"
       "Partitions must be positive when this option is used.\n"
       "\nNo input file name found.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    std::vector<std::string> args = c.args;
    // The row without arguments runs with -Q alone, which still names no input file, so the same
    // message is expected.
    if (args.empty()) args = {"-Q"};
    Checked v = Validated(args);
    EXPECT_EQ(v.screen, c.screen);
    EXPECT_TRUE(v.s.ParamError);
  }
}

TEST(Validate, TheDefaultEndLiesAfterAnyBeginning) {
  struct Case {
    std::vector<std::string> args;
    bool refused;
  };
  // 99999999 stands for the end of the file, so a beginning of 200000000 is accepted with it but
  // refused with 199999999, which is taken as a plain number. Equal ends are accepted, as a range
  // of one byte.
  const Case cases[] = {
      {{"f", "-B200000000"}, false},
      {{"f", "-B5000000000"}, false},
      {{"f", "-B200000000", "-E99999999"}, false},
      {{"f", "-B200000000", "-E199999999"}, true},
      {{"f", "-B100000000", "-E99999998"}, true},
      {{"f", "-B3", "-E2"}, true},
      {{"f", "-B2", "-E2"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : ""));
    Checked v = Validated(c.args);
    EXPECT_EQ(v.s.ParamError, c.refused);
    EXPECT_EQ(v.screen,
              c.refused ? "The beginning byte cannot be greater than the ending byte.\n" : "");
  }
}

// One below the sentinel is an ordinary end, so the default drops from 2 pieces to 1.
TEST(Validate, WholeFileSentinelIsExact) {
  Checked v = Validated({"f", "-E99999998"});
  EXPECT_EQ(v.s.NumPartitions, 1);
}

}  // namespace
}  // namespace vorn
