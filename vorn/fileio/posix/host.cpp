// What a name or a handle stands for on POSIX: usable files and identities.
#include "vorn/fileio/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vorn/fileio/posix/host_files.h"

namespace vorn {
namespace {

// Tries the open for reading and writing that FileExists stands for.
bool OpensForReadWrite(const std::string& path) {
  int fd = OpenRetrying(path, O_RDWR | O_NONBLOCK, 0);
  if (fd < 0) return false;
  struct stat st;
  bool usable = fstat(fd, &st) == 0 && !IsReadOnly(st);
  close(fd);
  return usable;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace

bool HostNamesUsableFile(std::string_view name) {
  std::string path;
  if (!HostPath(name, path)) return false;
  return OpensForReadWrite(path) || IsSymbolicLink(path);
}

bool IdentifyHandle(int handle, FileIdentity& identity) {
  struct stat st;
  if (fstat(handle, &st) != 0) return false;
  identity = IdentityOf(st);
  return true;
}

bool IdentifyFile(std::string_view name, FileIdentity& identity) {
  if (name.empty()) return IdentifyHandle(STDIN_FILENO, identity);
  std::string path;
  struct stat st;
  if (!HostPath(name, path) || stat(path.c_str(), &st) != 0) return false;
  identity = IdentityOf(st);
  return true;
}

}  // namespace vorn
