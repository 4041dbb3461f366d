// The run sequence of vorn, from the defaults to the exit code.
#pragma once

#include <string>
#include <vector>

#include "vorn/console/console.h"
#include "vorn/run/records.h"
#include "vorn/run/writer.h"

namespace vorn {

// Runs vorn with the host's arguments; returns the exit code of a run that
// ends normally (other ways out end the process where they are found).
// The copy_range moves the range's bytes into the pieces.
int RunVorn(Console& console, const std::vector<std::string>& args,
            RangeCopier copy_range = CopyRange);

// Opens, measures and plans the input, shows the panel and writes the pieces.
void SplitInput(RunSettings& settings, RunState& state, Console& console,
                RangeCopier copy_range = CopyRange);

// Checks the combination of settings, in order, every test running; each
// failure writes its lines and raises ParamError. Prepares the output
// directory.
void Validate(RunSettings& settings, RunState& state, Console& console);

// Normalises OutputDir and makes its last directory; writes "Error attempting
// to make " and raises ParamError when a directory above it is missing.
void PrepareOutputDir(RunSettings& settings, Console& console);

}  // namespace vorn
