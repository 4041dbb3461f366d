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
#include "vorn/objects/object_files.h"

namespace vorn {
namespace {

constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kNewDirMode = 0777;
// A new file fails to be created when anything has its name, a symbolic
// link included; a file to be replaced is opened as it is, never waiting
// for a FIFO's other end and never becoming the controlling terminal.
constexpr int kCreateNewFlags = O_RDWR | O_CREAT | O_EXCL | O_NOCTTY;
constexpr int kReplaceFlags = O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY;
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

// Why a name that is there already cannot be made a new file: a directory
// or a read-only file refuses to be created over (5), as they always have;
// any other entry, a symbolic link of any kind included, exists (80).
int16_t ExistingNameError(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || IsReadOnly(st))) {
    return kAccessDenied;
  }
  return kFileExists;
}

// What a piece may replace: a file that is not read-only, or the null
// device. The superuser, whom the host lets write a read-only file, is
// refused it all the same.
int16_t RefusedReplacement(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return IsReadOnly(st) ? kAccessDenied : 0;
  return IsNullDevice(st) ? 0 : kAccessDenied;
}

// Names of objects and handles of objects go to the object calls: true when
// `name` is an object's name, the object read from it (or its error set).
bool ObjectNamed(std::string_view name, objects::ObjectName& object, int16_t& error) {
  error = 0;
  return objects::ObjectOfName(name, object, error);
}

// The object a handle of an object stands for; null for a descriptor.
const objects::ObjectName* ObjectOfHandle(int handle) {
  if (objects::IsInputObject(handle)) return &objects::InputObjectName(handle);
  if (objects::IsOutputObject(handle)) return &objects::OutputObjectName(handle);
  return nullptr;
}

bool SameObject(const objects::ObjectName& a, const objects::ObjectName& b) {
  return !a.bucket.empty() && a.bucket == b.bucket && a.key == b.key;
}

// An object made for a piece: a new one, or one that may replace another.
int CreateObject(std::string_view name, bool replace, int16_t& error, bool& is_object) {
  objects::ObjectName object;
  is_object = ObjectNamed(name, object, error);
  if (!is_object || error != 0) return 0;
  return objects::CreateOutputObject(object, replace, error);
}

// A seek on an object being written, which only ever grows at its end: to
// the end, or to where it is already.
Real SeekOutputObject(int handle, Real position, int16_t origin, int16_t& error) {
  const Real size = Real(objects::OutputObjectSize(handle));
  const bool to_end = (origin == kOriginEnd || origin == kOriginCurrent) && position == Real();
  if (to_end || (origin == kOriginStart && position == size)) {
    error = 0;
    return size;
  }
  error = origin > kOriginEnd || origin < kOriginStart ? kInvalidFunction : kSeekError;
  return Real(int16_t{-1});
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
  objects::ObjectName object;
  if (ObjectNamed(name, object, error)) {
    if (error != 0) return 0;
    // An object is read or made whole, never opened to be written.
    if (access != kReadOnly) {
      error = kAccessDenied;
      return 0;
    }
    return objects::OpenInputObject(object, error);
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

// The name standard input has on every POSIX system this runs on; opened
// by it, the input is what naming /dev/stdin has always made it.
int HandleOpenStandardInput(int16_t& error) {
  return HandleOpen("/dev/stdin", kReadOnly, error);
}

int HandleCreateNew(std::string_view name, int16_t /*attribute*/, int16_t& error) {
  bool is_object = false;
  int object = CreateObject(name, false, error, is_object);
  if (is_object) return object;
  std::string path;
  if (!HostMadePath(name, path)) {
    error = kPathNotFound;
    return 0;
  }
  int fd = OpenRetrying(path, kCreateNewFlags, kNewFileMode);
  if (fd < 0) {
    error = errno == EEXIST ? ExistingNameError(path) : NameErrorFor(errno, path);
    return 0;
  }
  error = 0;
  NoteNameCreated(path);
  return fd;
}

int HandleOpenToReplace(std::string_view name, int16_t /*attribute*/, int16_t& error) {
  bool is_object = false;
  int object = CreateObject(name, true, error, is_object);
  if (is_object) return object;
  std::string path;
  if (!HostMadePath(name, path)) {
    error = kPathNotFound;
    return 0;
  }
  // What is there already and may not be replaced is refused unopened:
  // opening a FIFO would wake a reader waiting on it, opening a device may
  // act on it.
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && RefusedReplacement(st) != 0) {
    error = kAccessDenied;
    return 0;
  }
  int fd = OpenRetrying(path, kReplaceFlags, kNewFileMode);
  if (fd < 0) {
    error = NameErrorFor(errno, path);
    return 0;
  }
  // The file opened decides, whatever the name stood for a moment before.
  error = fstat(fd, &st) == 0 ? RefusedReplacement(st) : DosErrorFor(errno);
  if (error == 0) error = ClearNonBlocking(fd);
  if (error != 0) {
    close(fd);
    return 0;
  }
  NoteNameCreated(path);
  return fd;
}

int HandleCreate(std::string_view name, int16_t attribute, int16_t& error) {
  bool is_object = false;
  int object = CreateObject(name, true, error, is_object);
  if (is_object) return object;
  int fd = HandleOpenToReplace(name, attribute, error);
  if (error != 0) return 0;
  HandleTruncate(fd, error);
  if (error != 0) {
    close(fd);
    return 0;
  }
  return fd;
}

void HandleTruncate(int handle, int16_t& error) {
  if (objects::IsOutputObject(handle)) return objects::TruncateOutputObject(handle, error);
  if (objects::IsInputObject(handle)) {
    error = kAccessDenied;
    return;
  }
  struct stat st;
  if (fstat(handle, &st) != 0) {
    error = DosErrorFor(errno);
    return;
  }
  error = 0;
  if (!S_ISREG(st.st_mode)) return;  // the null device
  // A file that holds no byte and no block is empty already. Emptying it
  // again would cost more than the call: a file system may take a file
  // emptied this way for one being rewritten, and write its new bytes to
  // the disk as soon as it is closed (ext4 does), once for every piece.
  if (st.st_size == 0 && st.st_blocks == 0) {
    if (lseek(handle, 0, SEEK_SET) < 0) error = DosErrorFor(errno, true, false);
    return;
  }
  int result;
  do {
    result = ftruncate(handle, 0);
  } while (result != 0 && errno == EINTR);
  if (result != 0 || lseek(handle, 0, SEEK_SET) < 0) error = DosErrorFor(errno, true, false);
}

bool HandleRewrite(int handle, const void* bytes, std::size_t count, int16_t& error) {
  if (objects::IsOutputObject(handle)) {
    return objects::RewriteOutputObject(handle, bytes, count, error);
  }
  if (objects::IsInputObject(handle)) {
    error = kAccessDenied;
    return false;
  }
  struct stat st;
  if (fstat(handle, &st) != 0) {
    error = DosErrorFor(errno);
    return false;
  }
  error = 0;
  if (!S_ISREG(st.st_mode)) return false;  // the null device
  if (count == 0 || (st.st_size == 0 && st.st_blocks == 0) || lseek(handle, 0, SEEK_SET) < 0 ||
      HandleWriteAll(handle, bytes, count, error) < count) {
    HandleTruncate(handle, error);
    return false;
  }
  int result;
  do {
    result = ftruncate(handle, static_cast<off_t>(count));
  } while (result != 0 && errno == EINTR);
  if (result == 0) return true;
  HandleTruncate(handle, error);
  return false;
}

void HandleRead(int handle, void* buffer, uint16_t count, uint16_t& bytes_read, int16_t& error) {
  if (objects::IsObjectHandle(handle)) {
    bytes_read = 0;
    if (!objects::IsInputObject(handle)) {
      error = kAccessDenied;
      return;
    }
    bytes_read = static_cast<uint16_t>(objects::ReadInputObject(handle, buffer, count, error));
    return;
  }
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

void HandleFinishWrites(int handle, int16_t& error) {
  error = 0;
  if (objects::IsOutputObject(handle)) objects::FinishOutputObject(handle, error);
}

bool HandleFinishAhead(int handle, const void* last, std::size_t count, int16_t& error) {
  error = 0;
  if (!objects::IsOutputObject(handle)) return true;
  return objects::FinishOutputObjectAhead(handle, last, count, error);
}

void HandleCloseDiscarding(int handle) {
  int16_t ignored = 0;
  if (objects::IsOutputObject(handle)) return objects::DiscardOutputObject(handle);
  HandleClose(handle, ignored);
}

void HandleClose(int handle, int16_t& error) {
  if (objects::IsInputObject(handle)) return objects::CloseInputObject(handle, error);
  if (objects::IsOutputObject(handle)) return objects::CloseOutputObject(handle, error);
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
  if (objects::IsInputObject(handle)) {
    return objects::SeekInputObject(handle, position, origin, error);
  }
  if (objects::IsOutputObject(handle)) return SeekOutputObject(handle, position, origin, error);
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
  // A prefix of objects needs no making: it is there once a key has it.
  objects::ObjectName object;
  if (ObjectNamed(name, object, error)) return;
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
  objects::ObjectName object;
  int16_t error = 0;
  const objects::ObjectName* open_object = ObjectOfHandle(handle);
  if (ObjectNamed(name, object, error)) {
    return error == 0 && open_object != nullptr && SameObject(object, *open_object);
  }
  if (open_object != nullptr) return false;
  struct stat named;
  struct stat open;
  std::string path;
  if (!HostPath(name, path)) return false;
  if (stat(path.c_str(), &named) != 0 || fstat(handle, &open) != 0) return false;
  return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

bool NameIsRemote(std::string_view name) {
  return objects::IsObjectName(name);
}

bool HandlesSameFile(int a, int b) {
  const objects::ObjectName* first_object = ObjectOfHandle(a);
  const objects::ObjectName* second_object = ObjectOfHandle(b);
  if (first_object != nullptr || second_object != nullptr) {
    return first_object != nullptr && second_object != nullptr &&
           SameObject(*first_object, *second_object);
  }
  struct stat first;
  struct stat second;
  if (fstat(a, &first) != 0 || fstat(b, &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace vorn
