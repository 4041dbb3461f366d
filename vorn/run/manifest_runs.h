// The runs that read a manifest: --verify MANIFEST checks the pieces,
// --join MANIFEST puts the range back together from them.
#pragma once

#include <string>
#include <vector>

#include "vorn/console/console.h"

namespace vorn {

// True when the command line asks for --verify or --join (its first word).
bool IsManifestRun(const std::vector<std::string>& args);

// Runs it; the exit code of a run that ends normally (0 only when every
// piece is whole and, for --join, the result is in place).
int RunManifest(Console& console, const std::vector<std::string>& args);

}  // namespace vorn
