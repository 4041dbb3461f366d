// The return-string notation: quoting over arguments, and dollar codes.
#pragma once

#include <string>

#include "vorn/cmdline/reader.h"
#include "vorn/console/console.h"

namespace vorn {

// -N: takes the value, opening a quote when it begins with a double quote.
void TakeReturnStr(Reader& reader, std::string_view letter, const std::string& value);
// An argument while a quoted -N value is open: joined to the return string.
void ContinueReturnStr(Reader& reader, std::string arg);

// Turns every "$" with two hexadecimal digits into the byte they give.
// Polls the keyboard once a pass, so Ctrl-C may end the run here.
void DecodeReturnStr(Console& console, std::string& s);

}  // namespace vorn
