// The run sequence of vorn, from the defaults to the exit code.
#include "vorn/run/run.h"

#include "vorn/cmdline/reader.h"
#include "vorn/cmdline/return_str.h"
#include "vorn/console/help.h"

namespace vorn {

int RunVorn(Console& console, const std::vector<std::string>& args) {
  RunSettings settings;
  RunState state;
  std::vector<std::string> words = CommandTailWords(args);
  if (words.empty()) {
    ShowHelp(console);
    return 0;
  }
  ReadCommandLine(words, settings, state, console);
  if (settings.UseReturn) DecodeReturnStr(console, settings.ReturnStr);
  Validate(settings, state, console);
  if (settings.ParamError) return 1;
  return 0;
}

}  // namespace vorn
