// The Real type and the screen's number formats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <utility>

#include "vorn/base/real.h"
#include "vorn/console/formats.h"

namespace vorn {
namespace {

// Checks the Real type's arithmetic, truncation and faults, then the text that the count, integer
// and flag formats make for the screen. The arithmetic tests build a Real from an integer or a
// double and read it back through calls such as Trunc64 and Value. The format tests compare whole
// strings, so the padding counts as much as the digits.
TEST(Real, WholeNumbersOfLargeFilesAreExact) {
  Real big = Real(int64_t{1} << 52) + Real(int16_t{1});
  EXPECT_EQ(big.Trunc64(), (int64_t{1} << 52) + 1);
  Real five_gib = Real(int64_t{5} * 1024 * 1024 * 1024);
  EXPECT_EQ((five_gib - Real(int16_t{1})).Trunc64(), int64_t{5} * 1024 * 1024 * 1024 - 1);
}

TEST(Real, WholePartAndTruncationDropTheFractionTowardZero) {
  Real q = Real(int16_t{10}) / Real(int16_t{4});
  EXPECT_EQ(q.Value(), 2.5);
  EXPECT_EQ(q.Whole(), Real(int16_t{2}));
  EXPECT_TRUE(q.HasFraction());
  EXPECT_EQ((Real(int16_t{-7}) / Real(int16_t{2})).Trunc(), -3);
  EXPECT_FALSE(Real(int16_t{4}).HasFraction());
}

TEST(Real, FaultsAreRuntimeErrors) {
  // EXPECT_EXIT runs its statement in a child process, since a fault ends the whole process with
  // the error number as its exit code.
  EXPECT_EXIT(Real(int16_t{1}) / Real(), ::testing::ExitedWithCode(200),
              "Runtime error 200 at Real division\\.");
  Real huge = Real::FromDouble(1.7e38);
  EXPECT_EXIT(huge * Real(int16_t{2}), ::testing::ExitedWithCode(205), "Runtime error 205 at ");
  // 3e9 is too large for Trunc, while Trunc64 above returns nearly 5 GiB without a fault.
  EXPECT_EXIT(Real::FromDouble(3e9).Trunc(), ::testing::ExitedWithCode(207),
              "Runtime error 207 at ");
  EXPECT_EQ(Real::FromDouble(1e-39), Real());  // below the Real's smallest value
}

TEST(Formats, CountIntegerAndFlag) {
  struct Case {
    double value;
    int width;
    std::string text;
  };
  const Case cases[] = {
      {3334, 9, "     3334"},
      {1.5, 9, "        2"},
      {2.5, 9, "        3"},
      {-2.5, 9, "       -3"},
      {-0.4, 9, "        0"},
      {0.5, 7, "      1"},
      {1234567890123, 9, "1234567890123"},
      {-42, 7, "    -42"},
      {0.49999999999999994, 3, "  0"},  // the double just below a half
      {4503599627370495.5, 3, "4503599627370496"},
      {-4503599627370495.5, 3, "-4503599627370496"},
      {1e20, 3, "100000000000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The width is a minimum: short text is padded on the left and long text stays whole, as the
    // 13 digits in width 9 show.
    EXPECT_EQ(CountFormat(Real::FromDouble(c.value), c.width), c.text);
  }
  // A half goes away from zero, the doubles either side of it to their
  // nearer whole number: not every C library's round() does (one takes the
  // double below a half for 1).
  for (double whole : {0.0, 1.0, 2.0, 7.0, 1e6, 4503599627370494.0, -1.0, -2.0, -1e6}) {
    double away = whole < 0 ? -1.0 : 1.0;
    // For whole -2 the half is -2.5, which goes to -3. At 4503599627370494 doubles lie 0.5 apart,
    // so the half's two neighbours are the whole numbers themselves.
    double half = whole + away / 2;
    const std::pair<double, double> rounded[] = {{half, whole + away},
                                                 {std::nextafter(half, whole), whole},
                                                 {std::nextafter(half, whole + away), whole + away},
                                                 {whole, whole}};
    for (auto [v, expected] : rounded) {
      SCOPED_TRACE(v);
      char text[64];
      std::snprintf(text, sizeof text, "%.0f", expected);
      EXPECT_EQ(CountFormat(Real::FromDouble(v), 1), text);
    }
  }
  EXPECT_EQ(IntegerFormat(3), "        3");
  EXPECT_EQ(IntegerFormat(-25536, 7), " -25536");
  EXPECT_EQ(FlagFormat(true), "  TRUE");
  EXPECT_EQ(FlagFormat(false), " FALSE");
}

}  // namespace
}  // namespace vorn
