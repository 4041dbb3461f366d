// Number reading: integers in 32 bits, kept to their low 16 or refused outside them, and Reals.
#include <gtest/gtest.h>

#include "vorn/cmdline/number.h"

namespace vorn {
namespace {

// Runs tables of text through the integer, fitting-integer, size and Real readers, comparing both
// the returned flag and the value left behind. Each value starts at 99, a number no row expects,
// so a reader that refuses a text without writing 0 fails its row, as does one that accepts a text
// without storing its result.
TEST(NumberReading, Integers) {
  struct Case {
    const char* text;
    bool ok;
    int16_t value;
  };
  // Accepted values keep only their low 16 bits, read as signed: 40000 - 65536 = -25536, and 70000
  // - 65536 = 4464. The range check is on 32 bits, so 2147483647 passes as -1 while 2147483648 is
  // refused. Leading blanks are skipped; a leading tab or a trailing blank is not.
  const Case cases[] = {
      {"5", true, 5},           {"  5", true, 5},         {"+7", true, 7},
      {"-3", true, -3},         {"$10", true, 16},        {"$ff", true, 255},
      {"$FFFF", true, -1},      {"$FFFFFFFF", true, -1},  {"65537", true, 1},
      {"65536", true, 0},       {"40000", true, -25536},  {"70000", true, 4464},
      {"2147483647", true, -1}, {"-$10", true, -16},      {"007", true, 7},
      {"2147483648", false, 0}, {"$100000000", false, 0}, {"", false, 0},
      {"   ", false, 0},        {"-", false, 0},          {"$", false, 0},
      {"5 ", false, 0},         {"\t5", false, 0},        {"5x", false, 0},
      {"1.5", false, 0},        {"$G", false, 0},         {"- 5", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    int16_t value = 99;
    EXPECT_EQ(ReadInteger(c.text, value), c.ok);
    EXPECT_EQ(value, c.value);
  }
}

// The switches' integers: a value outside 16 bits is refused, not cut.
TEST(NumberReading, FittingIntegers) {
  struct Case {
    const char* text;
    bool ok;
    int16_t value;
  };
  // Hex digits fill 32 bits before the 16-bit check: $FFFFFFFF is -1 and fits, but $FFFF is 65535
  // and is refused.
  const Case cases[] = {
      {"32767", true, 32767}, {"-32768", true, -32768}, {"$7FFF", true, 32767},
      {"-3", true, -3},       {"0", true, 0},           {"$FFFFFFFF", true, -1},
      {"32768", false, 0},    {"-32769", false, 0},     {"65537", false, 0},
      {"100000", false, 0},   {"$FFFF", false, 0},      {"$8000", false, 0},
      {"x", false, 0},        {"2147483648", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    int16_t value = 99;
    EXPECT_EQ(ReadFittingInteger(c.text, value), c.ok);
    EXPECT_EQ(value, c.value);
  }
}

TEST(NumberReading, SizesWithSuffixes) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // The suffix multiplies the whole number, exponent included: 1E3K is 1000 * 1024 = 1024000. One
  // suffix at most may follow, directly after the digits. 1E38 is in range by itself, but times
  // 2^30 it is too large and refused.
  const Case cases[] = {
      {"1K", true, 1024},    {"1k", true, 1024},
      {"2M", true, 2097152}, {"1g", true, 1073741824.0},
      {"1.5K", true, 1536},  {"-1K", true, -1024},
      {"5", true, 5},        {"1E3K", true, 1024000},
      {"K", false, 0},       {"1KK", false, 0},
      {"1 K", false, 0},     {"1T", false, 0},
      {"1E38G", false, 0},   {"1.6E38", true, 1.6e38},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    Real value = Real(int16_t{99});
    EXPECT_EQ(ReadSize(c.text, value), c.ok);
    EXPECT_EQ(value.Value(), c.value);
  }
}

TEST(NumberReading, Reals) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // Too large and too small differ: 1.8E38 is refused, while 1E-40 is accepted as 0. A point needs
  // digits on both sides, and an exponent needs at least one digit.
  const Case cases[] = {
      {"10", true, 10},
      {"1.5E3", true, 1500},
      {"10.5", true, 10.5},
      {"  3", true, 3},
      {"-5", true, -5},
      {"+2.25", true, 2.25},
      {"1e2", true, 100},
      {"1E+2", true, 100},
      {"25E-1", true, 2.5},
      {"1E63", false, 0},
      {"1E64", false, 0},
      {"1E-63", true, 0},
      {"3E-39", true, 3e-39},
      {"1E-40", true, 0},
      {"1.7E38", true, 1.7e38},
      {"1.8E38", false, 0},
      {"99999999", true, 99999999},
      {"5000000000", true, 5000000000.0},
      {".5", false, 0},
      {"5.", false, 0},
      {"5.E1", false, 0},
      {"1E", false, 0},
      {"1E+", false, 0},
      {"1E 2", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"12x", false, 0},
      {"1 ", false, 0},
      {"\t1", false, 0},
      {"$10", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    Real value = Real(int16_t{99});
    EXPECT_EQ(ReadReal(c.text, value), c.ok);
    EXPECT_DOUBLE_EQ(value.Value(), c.value);
  }
}

}  // namespace
}  // namespace vorn
