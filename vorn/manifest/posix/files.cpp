// The manifest's host requests on POSIX.
#include "vorn/manifest/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "vorn/fileio/handles.h"
#include "vorn/fileio/posix/host_files.h"

namespace vorn {

int OpenExactForReading(const std::string& path, int16_t& error) {
  if (path.find('\0') != std::string::npos) {
    error = 3;
    return 0;
  }
  int fd = OpenRetrying(path, O_RDONLY | O_NONBLOCK, 0);
  if (fd < 0) {
    error = NameErrorFor(errno, path);
    return 0;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    error = 5;  // a directory or a device is no piece
    return 0;
  }
  error = ClearNonBlocking(fd);
  if (error != 0) {
    close(fd);
    return 0;
  }
  return fd;
}

bool EntryExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// rename(2) takes the place of any entry but a directory, a symbolic link
// (of a directory too) included, which it replaces itself.
int16_t ReplacementRefused(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return 0;
  return S_ISDIR(st.st_mode) ? kAccessDenied : 0;
}

void RemoveFile(const std::string& path) {
  unlink(path.c_str());
}

int HandleForThread(int handle, int16_t& error) {
  int fd = fcntl(handle, F_DUPFD_CLOEXEC, 3);
  error = fd < 0 ? DosErrorFor(errno) : 0;
  return fd < 0 ? 0 : fd;
}

}  // namespace vorn
