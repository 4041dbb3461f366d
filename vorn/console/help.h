// The help pages shown when vorn is started without arguments.
#pragma once

#include "package_version.h"
#include "vorn/console/console.h"

namespace vorn {

// The version text, shared by the first help page and the panel's title.
constexpr const char* kVersionText = PACKAGE_VERSION_TEXT;

// Shows the six pages (the five of the switches and their examples, then
// the long options), each waiting for a key but the last. May end the
// run: Ctrl-C at a prompt ends it with exit code 0.
void ShowHelp(Console& console);

}  // namespace vorn
