// The command-line reader: arguments and parameter files into RunSettings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vorn/console/console.h"
#include "vorn/run/records.h"

namespace vorn {

// Parameter files may name parameter files; this many may be open at once.
constexpr int kMaxParamFileDepth = 16;

// What one reading of the command line works on.
struct Reader {
  RunSettings& Settings;
  RunState& State;
  Console& Con;
  // A quoted -N value waits for the argument that closes it.
  bool ReturnStrOpen = false;
  // Parameter files open while this argument is read.
  int ParamFileDepth = 0;
};

// The words of the command tail: runs of characters above 32, whatever
// the host's argument boundaries were.
std::vector<std::string> CommandTailWords(const std::vector<std::string>& args);

// True for "--help" and "--version", which stand alone on a command line.
bool IsConventionOption(std::string_view arg);

// True when the input named so far is standard input: named "-", or by a
// name that leads to the file standard input is.
bool InputIsStandardInput(const RunSettings& settings);

// Applies every argument in order. "--help" or "--version" among other
// arguments is refused with a line of its own (ParamError), rather than read
// as the switches its letters would make; inside a quoted -N value it is
// part of the string.
void ReadCommandLine(const std::vector<std::string>& words, RunSettings& settings, RunState& state,
                     Console& console);

// Applies one argument (never empty) to the settings.
void ReadArgument(Reader& reader, const std::string& arg);

// Reports a switch given without its value and raises ParamError.
void MissingValue(Reader& reader, std::string_view letter, bool is_string);

// -F: reads a parameter file, one argument per line. May end the run
// through CheckIO when the file cannot be opened.
void ReadParamFile(Reader& reader, const std::string& fname);

}  // namespace vorn
