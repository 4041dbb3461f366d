// What the file-layer tests shared by both hosts need of a POSIX host.
#include "tests/unit/fileio_test_dir.h"

namespace vorn::testing {

std::string NullDeviceName() {
  return "/dev/null";
}

}  // namespace vorn::testing
