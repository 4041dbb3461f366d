// The return-string notation: quoting over arguments, and dollar codes.
#include <gtest/gtest.h>

#include "test_console.h"
#include "vorn/cmdline/reader.h"
#include "vorn/cmdline/return_str.h"

namespace vorn {
namespace {

// Pins how the -N switch's value is put together from command-line words and how dollar codes in
// it become bytes. The table feeds DecodeReturnStr directly; the quoting tests go through Read,
// which parses a whole argument list, or through ReadArgument for one parameter-file word. Decoded
// output is not scanned again, so "$2441" gives "$41", and plain blanks at the ends are dropped
// while coded ones survive: "$20X$20" gives " X ".
TEST(DecodeReturnStr, DollarCodes) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"MSG:", "MSG:"},
      {"$0D$0A", "\r\n"},
      {"$0d$0a", "\r\n"},
      {"#$3A", "#:"},
      {"$2441", "$41"},
      {"$$41", "$A"},
      {"$4", "$4"},
      {"AB$", "AB$"},
      {"$G1", "$G1"},
      {"$414", "A4"},
      {"$00", std::string(1, '\0')},
      {"$FF", "\xff"},
      {"  x  ", "x"},
      {"$20X$20", " X "},
      {"\r\n", "\r\n"},
      {"", ""},
      {"$$", "$$"},
      {"$24$24", "$$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    testing::TestConsole tc;
    std::string s = c.in;
    DecodeReturnStr(tc.console, s);
    EXPECT_EQ(s, c.out);
  }
}

TEST(DecodeReturnStr, CtrlCWhileDecodingEndsTheRun) {
  testing::TestConsole tc;
  tc.keyboard.keys = {kCtrlC};
  std::string s = "$41";
  EXPECT_EXIT(DecodeReturnStr(tc.console, s), ::testing::ExitedWithCode(1), "");
}

// Parsing happens in the constructor, so a test can inspect the settings, the run state and the
// screen of a finished read.
struct Read {
  testing::TestConsole tc;
  RunSettings s;
  RunState st;
  explicit Read(const std::vector<std::string>& args) {
    ReadCommandLine(CommandTailWords(args), s, st, tc.console);
  }
  std::string Screen() const { return tc.Rows(1, tc.screen.LastNonBlankRow()); }
};

TEST(ReturnStrQuoting, Values) {
  EXPECT_EQ(Read({"-N\"A", "B\""}).s.ReturnStr, "AB");
  EXPECT_EQ(Read({"-N\"\""}).s.ReturnStr, "");
  EXPECT_EQ(Read({"-NAB\""}).s.ReturnStr, "AB\"");
  EXPECT_EQ(Read({"-N\" A", " B \""}).s.ReturnStr, "AB");
  // An open quote takes every later argument, switches included.
  Read open({"-N\"a", "-P5", "foo"});
  EXPECT_EQ(open.s.ReturnStr, "a-P5foo");
  EXPECT_EQ(open.s.NumPartitions, kNoPartitionsGiven);
  EXPECT_FALSE(open.s.HaveInputName);
  EXPECT_EQ(open.Screen(), "");

  // In a parameter-file line the blank between the words stays.
  testing::TestConsole tc;
  RunSettings s;
  RunState st;
  Reader reader{s, st, tc.console};
  ReadArgument(reader, "-N\"A B\"");
  EXPECT_EQ(s.ReturnStr, "A B");
}

TEST(ReturnStrQuoting, MissingValue) {
  Read r({"-N"});
  EXPECT_EQ(r.s.ReturnStr, "");
  EXPECT_TRUE(r.s.ParamError);
  EXPECT_EQ(r.Screen(),
            "\nYou used the N switch, but no parameter value was specified.\n"
            "N must be followed by a string.\n");
}

// The joined text is 200 a's, 100 b's and the closing quote, 301 characters. The cut to 255 leaves
// 55 b's, and closing the quote takes off one more, so 54 remain although the quote itself was
// already cut away.
TEST(ReturnStrQuoting, JoinIsCutTo255AndTheCloseRemovesThe255th) {
  std::string a(200, 'a');
  std::string b(100, 'b');
  Read r({"-N\"" + a, b + "\""});
  EXPECT_EQ(r.s.ReturnStr, a + std::string(54, 'b'));
}

}  // namespace
}  // namespace vorn
