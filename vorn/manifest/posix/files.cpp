// The manifest's host requests on POSIX. A name that begins "s3://" names
// an object of a store, and a handle above every file descriptor one of its
// objects: both are handed to the objects' calls.
#include "vorn/manifest/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "vorn/fileio/handles.h"
#include "vorn/fileio/posix/host_files.h"
#include "vorn/objects/object_files.h"

namespace vorn {
namespace {

// The object a host path names, its name read; false for a file's path, or
// for an object's name that is not well formed (error set).
bool ObjectOfPath(const std::string& path, objects::ObjectName& object, int16_t& error) {
  error = 0;
  return objects::ObjectOfName(path, object, error);
}

}  // namespace

int OpenExactForReading(const std::string& path, int16_t& error) {
  // An object's key is matched by the store as spelled: nothing to resolve.
  objects::ObjectName object;
  if (ObjectOfPath(path, object, error)) {
    if (error != 0) return 0;
    int handle = objects::OpenInputObject(object, error);
    // An object that is not there is an answer each caller gives its own
    // words (a missing piece, not the input): the store's are not kept for
    // a later error's report.
    if (handle == 0 && (error == kFileNotFound || error == kPathNotFound))
      objects::TakeStoreFailure();
    return handle;
  }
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
  objects::ObjectName object;
  int16_t error = 0;
  if (ObjectOfPath(path, object, error)) {
    if (error != 0 || object.IsPrefix()) return false;
    objects::S3Client* store = objects::Store(error);
    if (store == nullptr) return false;
    // Only an answer that the object is there counts: a store that cannot
    // be asked is reported by the call that then makes the object.
    objects::ObjectHead head;
    return store->HeadObject(object.bucket, object.key, head).ok;
  }
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// rename(2) takes the place of any entry but a directory, a symbolic link
// (of a directory too) included, which it replaces itself; a put takes the
// place of any object.
int16_t ReplacementRefused(const std::string& path) {
  if (objects::IsObjectName(path)) return 0;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return 0;
  return S_ISDIR(st.st_mode) ? kAccessDenied : 0;
}

void RemoveFile(const std::string& path) {
  objects::ObjectName object;
  int16_t error = 0;
  if (ObjectOfPath(path, object, error)) {
    if (error == 0 && !object.IsPrefix()) objects::RemoveObject(object);
    return;
  }
  unlink(path.c_str());
}

int HandleForThread(int handle, int16_t& error) {
  // An object read has a handle per thread, each with its own position; an
  // object being written is read by no thread.
  if (objects::IsInputObject(handle)) return objects::DuplicateInputObject(handle, error);
  if (objects::IsOutputObject(handle)) {
    error = kInvalidHandle;
    return 0;
  }
  int fd = fcntl(handle, F_DUPFD_CLOEXEC, 3);
  error = fd < 0 ? DosErrorFor(errno) : 0;
  return fd < 0 ? 0 : fd;
}

}  // namespace vorn
