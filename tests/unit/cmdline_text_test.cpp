// The text helpers, case by case.
#include <gtest/gtest.h>

#include "vorn/cmdline/text.h"

namespace vorn {
namespace {

// Checks the string helpers against fixed inputs, among them empty strings, widths and lengths out
// of range, and bytes above 127. Helpers that return a string are compared directly; those that
// change their arguments work on a variable set just before the call, whose value is compared
// afterwards.
TEST(TextHelpers, Trimming) {
  struct Case {
    std::string in, trim_left, trim_right, strip_leading, strip_trailing;
  };
  // TrimLeft takes blanks and tabs and TrimRight also CR and LF, while StripLeading and
  // StripTrailing take blanks alone. So "ab\r\n" is shortened by TrimRight and by none of the
  // others.
  const Case cases[] = {
      {"", "", "", "", ""},
      {"   ", "", "", "", ""},
      {"\t\t", "", "", "\t\t", "\t\t"},
      {" \tab \t", "ab \t", " \tab", "\tab \t", " \tab \t"},
      {"ab\r\n", "ab\r\n", "ab", "ab\r\n", "ab\r\n"},
      {"\r\nab", "\r\nab", "\r\nab", "\r\nab", "\r\nab"},
      {"  a b  ", "a b  ", "  a b", "a b  ", "  a b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("input '" + c.in + "'");
    EXPECT_EQ(TrimLeft(c.in), c.trim_left);
    EXPECT_EQ(TrimRight(c.in), c.trim_right);
    std::string s = c.in;
    StripLeading(s);
    EXPECT_EQ(s, c.strip_leading);
    s = c.in;
    StripTrailing(s);
    EXPECT_EQ(s, c.strip_trailing);
  }
}

TEST(TextHelpers, GetToken) {
  struct Case {
    std::string s;
    int start;
    std::string delims, expected;
  };
  // Positions count from 1, and delimiters at the start belong to the token: "--ab-c" from 1
  // passes two hyphens and stops before the third, giving "--ab". A start past the end gives an
  // empty token.
  const Case cases[] = {
      {"--ab-c", 1, "-", "--ab"}, {"--ab-c", 5, "-", "-c"}, {"--ab-c", 7, "-", ""},
      {"PX/Y", 1, "/-", "PX"},    {"-p5", 2, "/-", "p5"},   {"abc", 2, "", "bc"},
      {"", 1, "-", ""},           {"--", 2, "-", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s + " from " + std::to_string(c.start));
    EXPECT_EQ(GetToken(c.s, c.start, c.delims), c.expected);
  }
}

// The width is a minimum, filled with blanks on the left, and a longer number comes back uncut. A
// width of 200 is held to 80: 79 blanks and the digit.
TEST(TextHelpers, IntToStr) {
  EXPECT_EQ(IntToStr(-5, 3), " -5");
  EXPECT_EQ(IntToStr(1000, 3), "1000");
  EXPECT_EQ(IntToStr(7, 0), "7");
  EXPECT_EQ(IntToStr(7, -4), "7");
  EXPECT_EQ(IntToStr(0, 1), "0");
  EXPECT_EQ(IntToStr(-32768, 0), "-32768");
  EXPECT_EQ(IntToStr(1, 200), std::string(79, ' ') + "1");
}

TEST(TextHelpers, LeftAndRight) {
  EXPECT_EQ(LeftStr("ABC", 5), "ABC");
  EXPECT_EQ(RightStr("ABC", 5), "ABC");
  EXPECT_EQ(LeftStr("ABC", 0), "");
  EXPECT_EQ(LeftStr("ABC", -1), "");
  EXPECT_EQ(RightStr("ABC", 0), "");
  EXPECT_EQ(RightStr("ABC", -2), "");
  EXPECT_EQ(RightStr("ABC", 1), "C");
  EXPECT_EQ(LeftStr("ABC", 2), "AB");
  EXPECT_EQ(LeftStr("", 3), "");
  EXPECT_EQ(RightStr("", 3), "");
}

TEST(TextHelpers, NameOnly) {
  EXPECT_EQ(NameOnly("C:\\DIR\\FOO.BAR"), "FOO.BAR");
  EXPECT_EQ(NameOnly("A:FOO"), "FOO");
  EXPECT_EQ(NameOnly("C:\\DIR\\"), "");
  EXPECT_EQ(NameOnly("FOO"), "FOO");
  EXPECT_EQ(NameOnly("dir/sub/foo.bar"), "foo.bar");
  EXPECT_EQ(NameOnly(""), "");
  // Names are never cut: a long name part comes back whole.
  std::string long_name(150, 'N');
  EXPECT_EQ(NameOnly("D\\" + long_name), long_name);
}

TEST(TextHelpers, UpperCasingChangesOnlyAToZ) {
  EXPECT_EQ(UpperCase("a1-b"), "A1-B");
  EXPECT_EQ(UpperCase("z{`@"), "Z{`@");
  // The literal is split because a hex escape takes in every hex digit that follows, and "a" is
  // one.
  std::string high =
      "\x82\xe9\xff"
      "a";
  std::string s = high;
  MakeUpper(s);
  EXPECT_EQ(s,
            "\x82\xe9\xff"
            "A");
  EXPECT_EQ(UpperCase(""), "");
}

TEST(TextHelpers, SplitExt) {
  struct Case {
    std::string name, stem, ext;
  };
  const Case cases[] = {
      {" foo.bar ", "FOO", "BAR"}, {"FOO", "FOO", ""}, {".PROFILE", "", "PROFILE"}, {"A.", "A", ""},
      {"A.B.C", "A", "B.C"},       {"", "", ""},       {"\tx.y", "\tX", "Y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both start as "old" so that an output left unset for an empty stem or extension fails. The
    // first dot divides the name: "A.B.C" gives "A" and "B.C".
    std::string stem = "old", ext = "old";
    SplitExt(c.name, stem, ext);
    EXPECT_EQ(stem, c.stem);
    EXPECT_EQ(ext, c.ext);
  }
}

}  // namespace
}  // namespace vorn
