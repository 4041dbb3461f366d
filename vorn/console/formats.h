// The screen's number formats, shared by the panel, the report and the
// diagnostic lines.
#pragma once

#include <string>

#include "vorn/base/real.h"

namespace vorn {

constexpr int kPanelField = 9;
constexpr int kDiagnosticField = 7;
constexpr int kFlagField = 6;

// A Real rounded to a whole number (a half away from zero), right-aligned in
// `width` characters; a longer number takes the room it needs.
std::string CountFormat(Real value, int width = kPanelField);
// A 16-bit integer right-aligned in `width` characters.
std::string IntegerFormat(long long value, int width = kPanelField);
// "TRUE" or "FALSE" right-aligned in `width` characters.
std::string FlagFormat(bool value, int width = kFlagField);

}  // namespace vorn
