// What a name or a handle stands for on POSIX: usable files and identities.
#include "vorn/fileio/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vorn/fileio/posix/host_files.h"
#include "vorn/objects/object_files.h"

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

// Whether the store holds the object; a prefix, a name not well formed or
// a store that cannot be asked holds none.
bool ObjectExists(std::string_view name) {
  objects::ObjectName object;
  int16_t error = 0;
  if (!objects::ObjectOfName(name, object, error) || error != 0 || object.IsPrefix()) return false;
  objects::S3Client* store = objects::Store(error);
  if (store == nullptr) return false;
  objects::ObjectHead head;
  return store->HeadObject(object.bucket, object.key, head).ok;
}

}  // namespace

bool HostNamesUsableFile(std::string_view name) {
  if (objects::IsObjectName(name)) return ObjectExists(name);
  std::string path;
  if (!HostPath(name, path)) return false;
  return OpensForReadWrite(path) || IsSymbolicLink(path);
}

// An object has no device and inode to tell it by.
bool IdentifyHandle(int handle, FileIdentity& identity) {
  if (objects::IsObjectHandle(handle)) return false;
  struct stat st;
  if (fstat(handle, &st) != 0) return false;
  identity = IdentityOf(st);
  return true;
}

bool IdentifyFile(std::string_view name, FileIdentity& identity) {
  if (name.empty()) return IdentifyHandle(STDIN_FILENO, identity);
  if (objects::IsObjectName(name)) return false;
  std::string path;
  struct stat st;
  if (!HostPath(name, path) || stat(path.c_str(), &st) != 0) return false;
  identity = IdentityOf(st);
  return true;
}

}  // namespace vorn
