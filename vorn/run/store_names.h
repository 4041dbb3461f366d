// Names of objects of a store (s3://BUCKET/KEY) where the host build reads
// none: refused before anything is opened.
#pragma once

#include <string_view>
#include <vector>

#include "vorn/console/console.h"
#include "vorn/console/messages.h"

namespace vorn {

// True when the name, its leading blanks aside, begins "s3://" in any case
// (the command line upper-cases names).
bool NamesStoreObject(std::string_view name);

// Ends the run with kObjectsNeedPosix, written where `to` says, when one
// of the names is an object's and the host reads no objects
// (HostReadsObjects); returns otherwise.
void RefuseStoreObjects(Console& console, const std::vector<std::string_view>& names, LinesTo to);

}  // namespace vorn
