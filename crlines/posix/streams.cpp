// crlines' standard streams and input files on POSIX: file descriptors.
#include "crlines/streams.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace crlines {
namespace {

// A standard stream may have been left in non-blocking mode by whoever shares it; waiting for it
// keeps such a stream from being taken for ended or failed. Returns false when the wait fails.
bool WaitUntilReady(int fd, short events) {
  pollfd entry = {fd, events, 0};
  while (poll(&entry, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool IsWouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

// Writes all of buf to fd, resuming after short writes. Returns 0, or the error of the write
// that failed: a write after a short one is what reports a full disk or a file size limit.
int WriteAll(int fd, const char* buf, size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, buf, size);
    if (put > 0) {
      buf += put;
      size -= static_cast<size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && IsWouldBlock(errno) && WaitUntilReady(fd, POLLOUT)) continue;
    return put < 0 ? errno : EIO;
  }
  return 0;
}

}  // namespace

void PrepareStreams() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

// Standard output can only be used when it is an open descriptor; on POSIX every stream is
// untranslated.
bool StandardOutputIsOpen() {
  return fcntl(STDOUT_FILENO, F_GETFD) != -1;
}

InputHandle StandardInput() {
  return STDIN_FILENO;
}

bool OpenInput(const char* name, InputHandle* input, std::string* reason) {
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *reason = strerror(errno);
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(fd);
    *reason = strerror(EISDIR);
    return false;
  }
  *input = fd;
  return true;
}

void CloseInput(InputHandle input) {
  close(static_cast<int>(input));
}

long ReadBlock(InputHandle input, char* buffer, std::size_t size, std::string* reason) {
  const int fd = static_cast<int>(input);
  for (;;) {
    const ssize_t got = read(fd, buffer, size);
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    if (IsWouldBlock(errno) && WaitUntilReady(fd, POLLIN)) continue;
    *reason = strerror(errno);
    return -1;
  }
}

HostError WriteOutput(const char* data, std::size_t size) {
  return static_cast<HostError>(WriteAll(STDOUT_FILENO, data, size));
}

void WriteError(const std::string& message) {
  WriteAll(STDERR_FILENO, message.data(), message.size());
}

bool ReaderGone(HostError error) {
  return error == EPIPE;
}

std::string ErrorText(HostError error) {
  return strerror(static_cast<int>(error));
}

bool IsTheOutput(InputHandle input) {
  struct stat in, out;
  if (fstat(static_cast<int>(input), &in) != 0 || fstat(STDOUT_FILENO, &out) != 0) return false;
  if (!S_ISREG(in.st_mode) || in.st_dev != out.st_dev || in.st_ino != out.st_ino) return false;
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  return in.st_size > 0 &&
         ((flags != -1 && (flags & O_APPEND)) || lseek(STDOUT_FILENO, 0, SEEK_CUR) < in.st_size);
}

// An interrupted close has closed the descriptor all the same.
HostError CloseOutput() {
  if (close(STDOUT_FILENO) == 0 || errno == EINTR) return 0;
  return static_cast<HostError>(errno);
}

}  // namespace crlines
