// Text helpers shared by the whole program.
#include "vorn/cmdline/text.h"

#include <cstdint>

namespace vorn {
namespace {

// Small text helpers that either return a new string or edit the caller's in place. They hold no
// state. TrimLeft and TrimRight also drop tabs, and TrimRight line ends, while StripLeading and
// StripTrailing drop blanks alone, so the two pairs are not interchangeable.
constexpr std::size_t kIntTextCap = 80;

bool IsBlankOrTab(char c) {
  return c == ' ' || c == '\t';
}
bool IsTrailingSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

std::string Cut(std::string_view text, std::size_t capacity) {
  return std::string(text.substr(0, capacity));
}

std::string TrimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlankOrTab(s[i])) ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && IsTrailingSpace(s[n - 1])) --n;
  return std::string(s.substr(0, n));
}

std::string GetToken(std::string_view s, int start, std::string_view delims) {
  delims = delims.substr(0, kValueText);
  // A start outside the text gives an empty token, which also keeps the subtraction below from
  // wrapping.
  if (start < 1 || static_cast<std::size_t>(start) > s.size()) return {};
  std::size_t first = static_cast<std::size_t>(start) - 1;
  std::size_t i = first;
  auto is_delim = [&](char c) { return delims.find(c) != std::string_view::npos; };
  while (i < s.size() && is_delim(s[i])) ++i;
  while (i < s.size() && !is_delim(s[i])) ++i;
  // The leading delimiters stay in the result, so start plus its length is the next start: from
  // position 2 of "a  bc d" with a blank as delimiter it is "  bc".
  return std::string(s.substr(first, i - first));
}

std::string IntToStr(int16_t n, int width) {
  std::string digits = std::to_string(n);
  if (width > static_cast<int>(kIntTextCap)) width = static_cast<int>(kIntTextCap);
  // The sign counts towards the width: -7 in width 5 gets three blanks.
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

std::string LeftStr(std::string_view s, int n) {
  if (n <= 0) return {};
  return std::string(s.substr(0, static_cast<std::size_t>(n)));
}

std::string RightStr(std::string_view s, int n) {
  // Testing the length first means the subtraction below never goes under zero.
  if (n >= static_cast<int>(s.size())) return std::string(s);
  if (n <= 0) return {};
  return std::string(s.substr(s.size() - static_cast<std::size_t>(n)));
}

std::string NameOnly(std::string_view path) {
  std::size_t last = path.find_last_of("\\/:");
  if (last == std::string_view::npos) return std::string(path);
  // A path ending in a separator gives an empty name.
  return std::string(path.substr(last + 1));
}

void MakeUpper(std::string& s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

std::string UpperCase(std::string_view s) {
  std::string copy(s);
  MakeUpper(copy);
  return copy;
}

void StripLeading(std::string& s) {
  // In a text of blanks alone the search returns npos, and erasing that many characters empties
  // it.
  s.erase(0, s.find_first_not_of(' '));
}

void StripTrailing(std::string& s) {
  std::size_t last = s.find_last_not_of(' ');
  s.erase(last == std::string::npos ? 0 : last + 1);
}

void SplitExt(std::string_view file_name, std::string& stem, std::string& ext) {
  std::string f(file_name);
  StripLeading(f);
  StripTrailing(f);
  MakeUpper(f);
  // Later dots stay in the extension: "a.b.c" gives A and B.C.
  std::size_t dot = f.find('.');
  if (dot == std::string::npos) {
    stem = f;
    ext.clear();
  } else {
    stem = f.substr(0, dot);
    ext = f.substr(dot + 1);
  }
}

}  // namespace vorn
