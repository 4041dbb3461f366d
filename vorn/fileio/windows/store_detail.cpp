// The Windows build has no client of an object store: nothing is added to a
// file error's report, and an object's name is refused.
#include "vorn/fileio/host.h"

namespace vorn {

std::string HostErrorDetail() {
  return std::string();
}

bool HostReadsObjects() {
  return false;
}

}  // namespace vorn
