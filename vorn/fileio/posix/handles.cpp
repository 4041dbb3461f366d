// The file-handle layer on POSIX: handles are file descriptors.
#include "vorn/fileio/handles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "vorn/fileio/copy.h"
#include "vorn/fileio/names.h"
#include "vorn/fileio/posix/host_files.h"

namespace vorn {
namespace {

constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kNewDirMode = 0777;
// Offsets from 2^63 on cannot be handed to the host.
constexpr double kFirstUnrepresentable = 9223372036854775808.0;

int OpenFlags(int16_t access) {
  switch (access) {
    case 0:
      return O_RDONLY;
    case 1:
      return O_WRONLY;
    case 2:
      return O_RDWR;
    default:
      return -1;
  }
}

int Whence(int16_t origin) {
  switch (origin) {
    case kOriginStart:
      return SEEK_SET;
    case kOriginCurrent:
      return SEEK_CUR;
    case kOriginEnd:
      return SEEK_END;
    default:
      return -1;
  }
}

// An opened name that the program may not use the way it asked: a
// directory, or a read-only file opened for writing.
int16_t RefusedOpen(int fd, bool writing) {
  struct stat st;
  if (fstat(fd, &st) != 0) return DosErrorFor(errno);
  if (S_ISDIR(st.st_mode)) return kAccessDenied;
  if (writing && IsReadOnly(st)) return kAccessDenied;
  return 0;
}

}  // namespace

int16_t DosErrorFor(int host_errno, bool writing, bool reading) {
  switch (host_errno) {
    case 0:
      return 0;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case EOVERFLOW:
      return kSeekError;
    default:
      break;
  }
  if (writing && (host_errno == EIO || OutOfSpace(host_errno))) return kWriteFault;
  if (reading && host_errno == EIO) return kReadFault;
  return kGeneralFailure;
}

int HandleOpen(std::string_view name, int16_t access, int16_t& error) {
  int flags = OpenFlags(access);
  if (flags < 0) {
    error = kInvalidAccessCode;
    return 0;
  }
  std::string path;
  if (!HostPath(name, path)) {
    error = kPathNotFound;
    return 0;
  }
  // Not blocking on the open keeps a FIFO without a writer from hanging
  // the run; reads then block as usual.
  int fd = OpenRetrying(path, flags | O_NONBLOCK, 0);
  if (fd < 0) {
    error = NameErrorFor(errno, path);
    return 0;
  }
  error = RefusedOpen(fd, access != 0);
  if (error == 0) error = ClearNonBlocking(fd);
  if (error != 0) {
    close(fd);
    return 0;
  }
  return fd;
}

int HandleCreate(std::string_view name, int16_t /*attribute*/, int16_t& error) {
  std::string path;
  if (!HostPath(name, path)) {
    error = kPathNotFound;
    return 0;
  }
  struct stat st;
  // The read-only test comes first so that the file is never emptied, for
  // the superuser too, whom the host would let write it.
  if (stat(path.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || IsReadOnly(st))) {
    error = kAccessDenied;
    return 0;
  }
  int fd = OpenRetrying(path, O_RDWR | O_CREAT | O_TRUNC, kNewFileMode);
  if (fd < 0) {
    error = NameErrorFor(errno, path);
    return 0;
  }
  error = 0;
  NoteNameCreated(path);
  return fd;
}

void HandleRead(int handle, void* buffer, uint16_t count, uint16_t& bytes_read, int16_t& error) {
  ssize_t n;
  do {
    n = read(handle, buffer, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    bytes_read = 0;
    error = DosErrorFor(errno, false, true);
    return;
  }
  bytes_read = static_cast<uint16_t>(n);
  error = 0;
}

// A short write is continued with the rest, so that a short count always
// means the disk (or the file size limit) is full: the host may also stop
// early for a signal or a pipe, and the copy would take that for a full disk.
void HandleWrite(int handle, const void* buffer, uint16_t count, uint16_t& bytes_written,
                 int16_t& error) {
  bytes_written = static_cast<uint16_t>(HandleWriteAll(handle, buffer, count, error));
}

void HandleClose(int handle, int16_t& error) {
  ForgetReservedBlocks(handle);
  // After an interrupted close the descriptor is gone all the same on
  // Linux, so it is not closed again.
  if (close(handle) != 0 && errno != EINTR) {
    error = DosErrorFor(errno, true, false);
    return;
  }
  error = 0;
}

Real HandleSeek(int handle, Real position, int16_t origin, int16_t& error) {
  const Real kFailed = Real(int16_t{-1});
  int whence = Whence(origin);
  if (whence < 0) {
    error = kInvalidFunction;
    return kFailed;
  }
  Real whole = position.Whole();
  if (whole.Value() >= kFirstUnrepresentable || whole.Value() <= -kFirstUnrepresentable) {
    error = kSeekError;
    return kFailed;
  }
  off_t result = lseek(handle, static_cast<off_t>(whole.Trunc64("HandleSeek")), whence);
  if (result < 0) {
    // A position before the start or past the host's range, or a file that
    // has no positions at all (a pipe), is a seek error.
    error = (errno == EINVAL || errno == ESPIPE) ? kSeekError : DosErrorFor(errno);
    return kFailed;
  }
  error = 0;
  return Real(static_cast<int64_t>(result));
}

void MakeDir(std::string_view name, int16_t& error) {
  std::string path;
  if (!HostPath(name, path)) {
    error = kPathNotFound;
    return;
  }
  if (mkdir(path.c_str(), kNewDirMode) == 0) {
    error = 0;
    NoteNameCreated(path);
    return;
  }
  // Making a directory, a missing name can only be a missing directory above.
  error = errno == ENOENT ? kPathNotFound : DosErrorFor(errno);
}

bool NamesOpenFile(std::string_view name, int handle) {
  struct stat named;
  struct stat open;
  std::string path;
  if (!HostPath(name, path)) return false;
  if (stat(path.c_str(), &named) != 0 || fstat(handle, &open) != 0) return false;
  return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

}  // namespace vorn
