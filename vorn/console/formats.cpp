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

}  // namespace

std::string CountFormat(Real value, int width) {
  double rounded = std::round(value.Value());  // halves away from zero
  if (rounded == 0) rounded = 0;               // no "-0"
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
