// What the POSIX build adds to a file error's report, and that it reads
// objects of a store.
#include "vorn/fileio/host.h"
#include "vorn/objects/object_files.h"

namespace vorn {

std::string HostErrorDetail() {
  return objects::TakeStoreFailure();
}

bool HostReadsObjects() {
  return true;
}

}  // namespace vorn
