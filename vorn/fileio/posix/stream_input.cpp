// An input read as a stream, on POSIX: whatever is not a regular file or a
// block device, or cannot be positioned.
#include "vorn/fileio/stream_input.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "vorn/fileio/posix/host_files.h"
#include "vorn/objects/object_files.h"

namespace vorn {

// An object is read at offsets, never as a stream.
bool HandleIsStream(int handle) {
  if (objects::IsObjectHandle(handle)) return false;
  struct stat st;
  if (fstat(handle, &st) != 0) return false;
  if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) return true;
  return lseek(handle, 0, SEEK_CUR) < 0;
}

std::size_t HandleReadStream(int handle, void* buffer, std::size_t count, bool& interrupted,
                             int16_t& error) {
  interrupted = false;
  error = 0;
  if (objects::IsInputObject(handle)) return objects::ReadInputObject(handle, buffer, count, error);
  for (;;) {
    ssize_t n = read(handle, buffer, count);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) {
      interrupted = true;
      return 0;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) break;
    // A stream shared with another program may have been left not waiting
    // for its bytes: wait here instead.
    pollfd p{handle, POLLIN, 0};
    if (poll(&p, 1, -1) < 0 && errno == EINTR) {
      interrupted = true;
      return 0;
    }
  }
  error = DosErrorFor(errno, false, true);
  return 0;
}

}  // namespace vorn
