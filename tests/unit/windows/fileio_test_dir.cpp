// What the file-layer tests shared by both hosts need of a Windows host.
#include "tests/unit/fileio_test_dir.h"

namespace vorn::testing {

std::string NullDeviceName() {
  return "NUL";
}

}  // namespace vorn::testing
