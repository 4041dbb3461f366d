// The return-string notation: quoting over arguments, and dollar codes.
#include "vorn/cmdline/return_str.h"

#include "vorn/cmdline/text.h"
#include "vorn/console/frame.h"

namespace vorn {
namespace {

// Collects a return string and decodes its dollar codes. TakeReturnStr stores the first argument
// in Settings.ReturnStr; an opening quote without a partner sets ReturnStrOpen, and
// ContinueReturnStr then appends arguments until one ends in a quote. DecodeReturnStr keeps no
// state of its own and edits the string it is handed.
constexpr char kQuote = '"';
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

int DigitValue(char c) {
  char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  std::size_t at = kHexDigits.find(upper);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

void TakeReturnStr(Reader& reader, std::string_view letter, const std::string& value) {
  std::string& s = reader.Settings.ReturnStr;
  s = Cut(value, kShortText);
  StripLeading(s);
  StripTrailing(s);
  if (s.empty()) {
    MissingValue(reader, letter, true);
    return;
  }
  if (s.front() != kQuote) return;
  s.erase(0, 1);
  // A lone quote leaves s empty here, so it opens the string rather than closing it.
  if (!s.empty() && s.back() == kQuote) {
    s.pop_back();
  } else {
    reader.ReturnStrOpen = true;
  }
  StripLeading(s);
  StripTrailing(s);
}

void ContinueReturnStr(Reader& reader, std::string arg) {
  std::string& s = reader.Settings.ReturnStr;
  StripLeading(arg);
  StripTrailing(arg);
  // Pieces join with no blank between them: "AB followed by CD" gives ABCD.
  s = Cut(s + arg, kShortText);
  if (RightStr(arg, 1) == std::string(1, kQuote)) {
    if (!s.empty()) s.pop_back();
    reader.ReturnStrOpen = false;
  }
}

void DecodeReturnStr(Console& console, std::string& s) {
  StripLeading(s);
  StripTrailing(s);
  std::size_t start = 0;  // 0-based here: the position after the last code
  while (start < s.size() && s.find('$', start) != std::string::npos) {
    PollKeyboard(console);
    std::size_t at = s.find('$', start);
    if (at + 2 < s.size()) {
      int high = DigitValue(s[at + 1]);
      int low = DigitValue(s[at + 2]);
      if (high >= 0 && low >= 0) s.replace(at, 3, 1, static_cast<char>(high * 16 + low));
    }
    // Going on past the decoded byte keeps a decoded dollar literal: $2441 becomes $41, not A.
    start = at + 1;
  }
}

}  // namespace vorn
