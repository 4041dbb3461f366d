// The command line as Windows hands it over, split into words.
#include "vorn/console/windows/command_tail.h"

namespace vorn {
namespace {

// Cuts the program's name off the front of a command line and splits what is left into words.
// Bytes are compared unsigned, so letters from 128 up stay inside words.
bool Separates(unsigned char c) {
  return c <= 32;
}

}  // namespace

std::wstring_view CommandTailOf(std::wstring_view command_line) {
  std::size_t end = 0;
  if (!command_line.empty() && command_line[0] == L'"') {
    end = command_line.find(L'"', 1);
    // A quote that is never closed makes the whole line the name and leaves the tail empty.
    end = end == std::wstring_view::npos ? command_line.size() : end + 1;
  } else {
    end = command_line.find_first_of(L" \t");
    if (end == std::wstring_view::npos) end = command_line.size();
  }
  return command_line.substr(end);
}

std::vector<std::string> SplitCommandTail(std::string_view tail) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < tail.size()) {
    while (at < tail.size() && Separates(static_cast<unsigned char>(tail[at]))) ++at;
    std::size_t start = at;
    while (at < tail.size() && !Separates(static_cast<unsigned char>(tail[at]))) ++at;
    // Separators at the end of the tail leave at equal to start, which adds no empty word.
    if (at > start) words.emplace_back(tail.substr(start, at - start));
  }
  return words;
}

}  // namespace vorn
