// The standard streams on a POSIX host: file descriptors 0, 1 and 2.
#include "vorn/console/std_streams.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace vorn {
namespace {

// Waits until the descriptor takes output again (one left non-blocking by
// another program); false when it never will.
bool WaitWritable(int fd) {
  pollfd p{fd, POLLOUT, 0};
  int r = poll(&p, 1, -1);
  return r > 0 && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
}

}  // namespace

long WriteSomeToStream(int stream, const char* bytes, std::size_t size) {
  ssize_t n = write(stream, bytes, size);
  if (n > 0) return static_cast<long>(n);
  if (n < 0 && errno == EINTR) return 0;
  return n < 0 && errno == EPIPE ? kStreamReaderGone : -1;
}

bool WriteAllToStream(int stream, const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = write(stream, bytes + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitWritable(stream)) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

bool StreamIsConsole(int stream) {
  return isatty(stream) != 0;
}

}  // namespace vorn
