// POSIX helpers shared by the file layer's sources.
#include "vorn/fileio/posix/host_files.h"

#include <fcntl.h>

#include <cerrno>

#include "vorn/fileio/handles.h"
#include "vorn/fileio/names.h"

namespace vorn {
namespace {

// The directory part of a path: everything before its last "/".
std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/out" the cut below would leave an empty name, which stat cannot find, so the root is
  // named outright.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool HostPath(std::string_view name, std::string& path) {
  // On false, `path` keeps whatever the caller had in it.
  if (name.find('\0') != std::string_view::npos) return false;
  path = ResolveName(name);
  return true;
}

bool HostMadePath(std::string_view name, std::string& path) {
  if (name.find('\0') != std::string_view::npos) return false;
  path = ResolveMadeName(name);
  return true;
}

bool OutOfSpace(int host_errno) {
  // HandleWriteAll ends with a short count on these instead of an error number.
  return host_errno == ENOSPC || host_errno == EDQUOT || host_errno == EFBIG;
}

int OpenRetrying(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int16_t ClearNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  // F_SETFL replaces the status flags as a set, so the current ones are read first and only
  // O_NONBLOCK is taken out.
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return DosErrorFor(errno);
  return 0;
}

int16_t NameErrorFor(int host_errno, const std::string& path) {
  if (host_errno != ENOENT) return DosErrorFor(host_errno);
  struct stat st;
  std::string dir = DirectoryOf(path);
  // For "out/a.001", "out" is looked up: a directory there gives 2, anything else 3.
  if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kFileNotFound;
  return kPathNotFound;
}

bool IsNullDevice(const struct stat& st) {
  struct stat null_device;
  // Device numbers are compared, not paths, so another node for the same device also passes.
  return S_ISCHR(st.st_mode) && stat("/dev/null", &null_device) == 0 &&
         S_ISCHR(null_device.st_mode) && st.st_rdev == null_device.st_rdev;
}

bool IsReadOnly(const struct stat& st) {
  // One write bit of any class is enough: 0444 is read-only, 0464 is not.
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace vorn
