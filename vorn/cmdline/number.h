// Number reading: the one way the program turns text into a number.
#pragma once

#include <cstdint>
#include <string_view>

#include "vorn/base/real.h"

namespace vorn {

// An integer: blanks in front, an optional sign, then decimal digits or "$"
// and hexadecimal digits, formed in 32 bits; `value` gets the low 16 bits.
// False (and `value` 0) when the text is not such a number.
bool ReadInteger(std::string_view text, int16_t& value);

// An integer read as ReadInteger reads it, but refused (false, `value` 0)
// when its 32-bit value lies outside -32768..32767 rather than cut to its
// low 16 bits: a cut value would run something other than what was asked.
bool ReadFittingInteger(std::string_view text, int16_t& value);

// A Real: blanks in front, an optional sign, digits, optionally a point and
// digits, optionally E, a sign and digits with the exponent in -63..63.
// A value above the Real's range is not a number; one below it reads as 0.
// False (and `value` 0) when the text is not such a number.
bool ReadReal(std::string_view text, Real& value);

// A size or byte position: a Real as ReadReal reads it, optionally followed
// by K, M or G (either case) for times 1024, 1024^2 or 1024^3. A product
// above the Real's range is not a number.
bool ReadSize(std::string_view text, Real& value);

}  // namespace vorn
