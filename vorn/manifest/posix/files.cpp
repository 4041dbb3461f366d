// The manifest's host requests on POSIX.
#include "vorn/manifest/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "vorn/fileio/handles.h"
#include "vorn/fileio/posix/host_files.h"

namespace vorn {
namespace {

constexpr mode_t kNewFileMode = 0666;
// Tries of a temporary name before the directory is taken to refuse it.
constexpr int kTempTries = 100;

std::atomic<char*> held_temp{nullptr};

// rename(2) that never replaces: renameat2's RENAME_NOREPLACE, or a link
// and an unlink on a file system without it.
int RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef SYS_renameat2
  constexpr unsigned kNoReplace = 1;
  if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), kNoReplace) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  unlink(from.c_str());
  return 0;
}

}  // namespace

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

int CreateTempFile(const std::string& base, std::string& path, int16_t& error) {
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < kTempTries; ++attempt) {
    path = base + "." + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".tmp";
    int fd = OpenRetrying(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, kNewFileMode);
    if (fd >= 0) {
      error = 0;
      return fd;
    }
    if (errno != EEXIST) {
      error = NameErrorFor(errno, path);
      return 0;
    }
  }
  error = kAccessDenied;
  return 0;
}

int16_t MoveIntoPlace(const std::string& from, const std::string& to, bool replace) {
  int failure = 0;
  if (replace) {
    if (rename(from.c_str(), to.c_str()) != 0) failure = errno;
  } else {
    failure = RenameNoReplace(from, to);
  }
  return failure == 0 ? 0 : DosErrorFor(failure, true);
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

void HoldTemp(const std::string& path) {
  char* copy = new char[path.size() + 1];
  std::memcpy(copy, path.c_str(), path.size() + 1);
  delete[] held_temp.exchange(copy);
}

void LetGoOfTemp() {
  delete[] held_temp.exchange(nullptr);
}

void RemoveHeldTemp() {
  // Taken, not freed: this may run in a signal handler.
  if (char* path = held_temp.exchange(nullptr)) unlink(path);
}

}  // namespace vorn
