// The command line as Windows hands it over: one text, the program's name
// first, then the command tail.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The command tail of a whole command line: what follows the program's
// name, which is quoted when it starts with a double quote and otherwise
// ends at the first blank or tab.
std::wstring_view CommandTailOf(std::wstring_view command_line);

// The words of a command tail, split at every character with a code from
// 0 to 32; quotes are characters like any other.
std::vector<std::string> SplitCommandTail(std::string_view tail);

}  // namespace vorn
