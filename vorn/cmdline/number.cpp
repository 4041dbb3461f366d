// Number reading: the one way the program turns text into a number.
#include "vorn/cmdline/number.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace vorn {
namespace {

// Checked after every exponent digit, so the running value never passes 63 * 10 + 9 = 639 and a
// digit string of any length cannot overflow the int.
constexpr int kMaxExponent = 63;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Skips blanks (not tabs) and an optional sign; true for a minus.
bool SkipFront(std::string_view& text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  bool negative = false;
  // At most one sign is taken, and blanks only before it: "+-5" leaves "-5" and "- 5" leaves " 5",
  // which the digit readers then refuse.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  return negative;
}

// Takes the leading digits; false when there is none.
bool TakeDigits(std::string_view& text, std::string& out) {
  std::size_t n = 0;
  while (n < text.size() && IsDigit(text[n])) ++n;
  if (n == 0) return false;
  out.append(text.substr(0, n));
  text.remove_prefix(n);
  return true;
}

// Takes the whole text or fails, so a trailing blank is refused too; `magnitude` is written only
// on success.
bool ReadMagnitude(std::string_view text, uint32_t& magnitude) {
  if (text.empty()) return false;
  uint64_t v = 0;
  if (text.front() == '$') {
    text.remove_prefix(1);
    if (text.empty()) return false;
    for (char c : text) {
      int d = HexValue(c);
      if (d < 0) return false;
      v = v * 16 + static_cast<uint64_t>(d);
      // Testing inside the loop keeps `v` within 32 bits before each multiplication, so the 64-bit
      // sum cannot wrap on long input.
      if (v > 0xFFFFFFFFu) return false;  // needs more than 32 bits
    }
  } else {
    for (char c : text) {
      if (!IsDigit(c)) return false;
      v = v * 10 + static_cast<uint64_t>(c - '0');
      // The sign is not known here, so decimal -2147483648 is refused, while "$80000000" forms
      // that same value.
      if (v > 2147483647u) return false;
    }
  }
  magnitude = static_cast<uint32_t>(v);
  return true;
}

// The integer formed in 32 bits.
bool ReadInteger32(std::string_view text, int32_t& value) {
  value = 0;
  bool negative = SkipFront(text);
  uint32_t magnitude = 0;
  if (!ReadMagnitude(text, magnitude)) return false;
  // Negating as unsigned wraps instead of overflowing: "-5" gives 0xFFFFFFFB, which becomes -5,
  // and "-$FFFFFFFF" gives 1.
  value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
  return true;
}

}  // namespace

bool ReadInteger(std::string_view text, int16_t& value) {
  int32_t whole = 0;
  bool ok = ReadInteger32(text, whole);
  // Keeps the low 16 bits: 65537 becomes 1 and 40000 becomes -25536.
  value = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(whole) & 0xFFFFu));
  return ok;
}

bool ReadFittingInteger(std::string_view text, int16_t& value) {
  int32_t whole = 0;
  value = 0;
  // The range test sees the 32-bit value, so "$FFFF" (65535) is refused but "$FFFFFFFF" (-1)
  // passes.
  if (!ReadInteger32(text, whole) || whole < INT16_MIN || whole > INT16_MAX) return false;
  value = static_cast<int16_t>(whole);
  return true;
}

// Rebuilds the number piece by piece in `number`, so strtod meets only checked digits, point and
// exponent. Digits are required on both sides of a point: ".5" and "5." fail.
bool ReadReal(std::string_view text, Real& value) {
  value = Real();
  bool negative = SkipFront(text);
  std::string number;
  if (!TakeDigits(text, number)) return false;
  if (!text.empty() && text.front() == '.') {
    text.remove_prefix(1);
    number += '.';
    if (!TakeDigits(text, number)) return false;
  }
  if (!text.empty() && (text.front() == 'E' || text.front() == 'e')) {
    text.remove_prefix(1);
    bool negative_exponent = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
      negative_exponent = text.front() == '-';
      text.remove_prefix(1);
    }
    std::string exponent;
    if (!TakeDigits(text, exponent)) return false;
    int e = 0;
    for (char c : exponent) {
      e = e * 10 + (c - '0');
      if (e > kMaxExponent) return false;
    }
    // The exponent is written back from `e`, dropping a plus and leading zeros: "1E+007" becomes
    // "1e7".
    number += negative_exponent ? "e-" : "e";
    number += std::to_string(e);
  }
  if (!text.empty()) return false;
  double v = std::strtod(number.c_str(), nullptr);
  if (!(v <= Real::kMax)) return false;  // too large for the Real, or infinite
  value = Real::FromDouble(negative ? -v : v);
  return true;
}

bool ReadSize(std::string_view text, Real& value) {
  double factor = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 'K':
      case 'k':
        factor = 1024.0;
        break;
      case 'M':
      case 'm':
        factor = 1024.0 * 1024;
        break;
      case 'G':
      case 'g':
        factor = 1024.0 * 1024 * 1024;
        break;
      default:
        break;
    }
  }
  // A factor of 1 means no suffix was found; empty text also goes this way and fails in ReadReal.
  if (factor == 1) return ReadReal(text, value);
  text.remove_suffix(1);
  // "10K" is read as 10 and scaled to 10240; "K" alone leaves nothing to read and fails.
  if (!ReadReal(text, value)) return false;
  double scaled = value.Value() * factor;
  if (!(std::fabs(scaled) <= Real::kMax)) {
    // ReadReal has already stored the unscaled number, which must not remain beside a false
    // result.
    value = Real();
    return false;
  }
  value = Real::FromDouble(scaled);
  return true;
}

}  // namespace vorn
