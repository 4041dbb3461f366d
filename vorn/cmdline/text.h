// Text helpers shared by the whole program: trimming, tokens, numbers as
// text, head and tail copies, name parts and upper-casing.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// Capacities of the program's texts.
constexpr std::size_t kShortText = 255;
constexpr std::size_t kValueText = 80;
constexpr std::size_t kAnswerText = 12;

// The first `capacity` characters of text.
std::string Cut(std::string_view text, std::size_t capacity);

// Without the leading blanks and tabs.
std::string TrimLeft(std::string_view s);
// Without the trailing blanks, tabs, line feeds and carriage returns.
std::string TrimRight(std::string_view s);
// The run of delimiters at 1-based position `start`, then the run of
// non-delimiters after it.
std::string GetToken(std::string_view s, int start, std::string_view delims);
// n in decimal, right-aligned with blanks in at least `width` characters
// (at most 80); the number itself is never cut.
std::string IntToStr(int16_t n, int width);
std::string LeftStr(std::string_view s, int n);
std::string RightStr(std::string_view s, int n);
// The part of a path after its last "\", "/" or ":". File names are never
// cut, so neither is the path nor the result.
std::string NameOnly(std::string_view path);
// Upper-casing maps a to z only; every other byte stays.
void MakeUpper(std::string& s);
std::string UpperCase(std::string_view s);
// Remove the leading (trailing) blanks alone, in place; tabs stay.
void StripLeading(std::string& s);
void StripTrailing(std::string& s);
// Trims and upper-cases a file name and splits it at its first dot.
void SplitExt(std::string_view file_name, std::string& stem, std::string& ext);

}  // namespace vorn
