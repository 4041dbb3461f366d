// The command line as Windows hands it over: the tail after the program's
// name, split into words at codes 0 to 32 with no quoting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn/console/windows/command_tail.h"

namespace vorn {
namespace {

// Checks the two stages that turn a Windows command line into words: CommandTailOf drops the
// program's name from the wide string, and SplitCommandTail cuts a byte string into words.
TEST(CommandTailOf, WhatFollowsTheProgramsName) {
  struct Case {
    std::wstring_view line;
    std::wstring_view tail;
  };
  // The tail keeps its leading separator. A quoted name ends at its closing quote even with no
  // space after it, and an unclosed one takes the whole line.
  const Case cases[] = {
      {L"vorn.exe FOO.BAR -p3", L" FOO.BAR -p3"},
      {L"\"C:\\Program Files\\vorn.exe\" FOO.BAR", L" FOO.BAR"},
      {L"\"C:\\Program Files\\vorn.exe\"-p3", L"-p3"},
      {L"vorn.exe\tFOO.BAR", L"\tFOO.BAR"},
      {L"vorn.exe", L""},
      {L"\"unclosed name", L""},
      {L"", L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CommandTailOf(c.line), c.tail) << std::string(c.line.begin(), c.line.end());
}

TEST(SplitCommandTail, WordsAtCodesUpTo32AndNoQuoting) {
  struct Case {
    std::string tail;
    std::vector<std::string> words;
  };
  // Adjacent literals keep a hex escape from absorbing the next letter, and the explicit length
  // carries the zero byte. Bytes from 0x80 up must stay in words even where char is signed.
  const Case cases[] = {
      {" FOO.BAR -p3", {"FOO.BAR", "-p3"}},
      {" \"a b\"", {"\"a", "b\""}},
      {"  -n\"x  y\" /T ", {"-n\"x", "y\"", "/T"}},
      {std::string("a\tb\x01"
                   "c\x1f"
                   "d\x20"
                   "e",
                   9),
       {"a", "b", "c", "d", "e"}},
      {std::string("a\0b", 3), {"a", "b"}},
      {"\x7f\x80\xff", {"\x7f\x80\xff"}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandTail(c.tail), c.words) << c.tail;
}

}  // namespace
}  // namespace vorn
