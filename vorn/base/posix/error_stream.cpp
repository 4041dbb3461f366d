// Standard error on a POSIX host: file descriptor 2.
#include "vorn/base/error_stream.h"

#include <unistd.h>

namespace vorn {

void WriteSomeToStandardError(const char* bytes, std::size_t size) {
  ssize_t written = write(2, bytes, size);
  (void)written;  // nothing is left to report a failure to
}

}  // namespace vorn
