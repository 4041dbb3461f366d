// The screen's number formats.
#include "vorn/console/formats.h"

#include <cmath>
#include <cstdio>

namespace vorn {
namespace {

std::string PadLeft(std::string text, int width) {
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// Halves away from zero, from the whole part: a double's fraction is
// exactly its value less its whole part, so the result is round()'s, without
// the math library the program would otherwise load at every start.
double RoundHalfAway(Real value) {
  double whole = value.Whole().Value();
  if (std::fabs(value.Value() - whole) >= 0.5) whole += std::copysign(1.0, value.Value());
  return whole;
}

}  // namespace

std::string CountFormat(Real value, int width) {
  double rounded = RoundHalfAway(value);
  if (rounded == 0) rounded = 0;  // no "-0"
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.0f", rounded);
  return PadLeft(digits, width);
}

std::string IntegerFormat(long long value, int width) {
  return PadLeft(std::to_string(value), width);
}

std::string FlagFormat(bool value, int width) {
  return PadLeft(value ? "TRUE" : "FALSE", width);
}

}  // namespace vorn
