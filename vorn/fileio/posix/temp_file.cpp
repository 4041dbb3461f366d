// The temporary file's host part on POSIX.
#include "vorn/fileio/temp_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "vorn/fileio/handles.h"
#include "vorn/fileio/posix/host_files.h"
#include "vorn/objects/object_files.h"

namespace vorn {
namespace {

constexpr mode_t kNewFileMode = 0666;
// Tries of a temporary name before the directory is taken to refuse it.
constexpr int kTempTries = 100;

// The names held for RemoveHeldTemp, one per slot, in the heap. One that
// RemoveHeldTemp took stays allocated (nothing is freed in a signal
// handler) and is kept in its slot of `taken_temp`, stored there only once
// it is no longer used, until the slot's next name is held or let go of:
// it is never lost.
std::atomic<char*> held_temp[kHeldTempSlots];
std::atomic<char*> taken_temp[kHeldTempSlots];

// The object each slot holds for the exit cleanup, once a temporary file
// is put in place as an object and until it is kept: the slot of
// HoldMadeObject plus one, 0 for none.
std::atomic<int> held_object[kHeldTempSlots];
// Its name, for a removal outside the exit cleanup (TempFile::Discard).
objects::ObjectName held_objects[kHeldTempSlots];

void LetGoOfObject(int slot) {
  if (int held = held_object[slot].exchange(0); held > 0) objects::LetGoOfHeld(held - 1);
}

// The name held in the slot removed; an object it holds is left to the
// object store's own cleanup, which can make requests where this cannot.
void RemoveHeldName(int slot) {
  // Taken, not freed: this may run in a signal handler.
  if (char* path = held_temp[slot].exchange(nullptr)) {
    unlink(path);
    taken_temp[slot].store(path);
  }
}

void HoldName(const std::string& path, int slot) {
  char* copy = new char[path.size() + 1];
  std::memcpy(copy, path.c_str(), path.size() + 1);
  delete[] held_temp[slot].exchange(copy);
  delete[] taken_temp[slot].exchange(nullptr);
}

// The directory part of a host path, its last slash included; empty for a
// name in the current directory.
std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A temporary name of the program's own in `dir`: a few characters, the
// process and a serial, whatever the final name's length.
std::string ShortTempName(const std::string& dir) {
  static std::atomic<unsigned> serial{0};
  return dir + ".vorn-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".tmp";
}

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

// The error number of a move that failed with `failure`: a name that is
// there already, when nothing may be replaced, is the "exists" case.
int16_t MoveErrorFor(int failure, bool replace) {
  if (failure == EEXIST && !replace) return kFileExists;
  return DosErrorFor(failure, true);
}

#ifdef O_TMPFILE
// The unnamed file's path in /proc, through which linkat gives it a name
// without privileges.
std::string ProcPathOf(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// An unnamed file in the directory of `final_path`: a handle, or -1 with
// errno. Without /proc an unnamed file could never be named, so none is
// made (EOPNOTSUPP, as on a file system that makes none).
int OpenUnnamed(const std::string& final_path) {
  if (access("/proc/self/fd", X_OK) != 0) {
    errno = EOPNOTSUPP;
    return -1;
  }
  std::string dir = DirectoryOf(final_path);
  return OpenRetrying(dir.empty() ? "." : dir, O_TMPFILE | O_RDWR, kNewFileMode);
}

// The refusals of a file system or a kernel that makes no unnamed files.
bool NoUnnamedFiles(int host_errno) {
  return host_errno == EOPNOTSUPP || host_errno == EISDIR || host_errno == EINVAL ||
         host_errno == ENOSYS;
}

// Names the unnamed file `to`. linkat never replaces: with `replace` the
// file is linked under a short name of its own, held meanwhile, and renamed
// over `to`. 0 or errno.
int LinkUnnamed(int fd, const std::string& to, bool replace, int slot) {
  std::string proc = ProcPathOf(fd);
  if (!replace) {
    return linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
  }
  std::string dir = DirectoryOf(to);
  for (int attempt = 0; attempt < kTempTries; ++attempt) {
    std::string link = ShortTempName(dir);
    if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, link.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    HoldName(link, slot);
    int failure = rename(link.c_str(), to.c_str()) == 0 ? 0 : errno;
    if (failure != 0) unlink(link.c_str());
    LetGoOfTemp(slot);
    return failure;
  }
  return EACCES;
}
#endif

// A temporary file whose target is an object: a local file of no name in
// $TMPDIR (or /tmp), or one whose name is removed as soon as it is made,
// so that nothing of it is left however the run ends.
int CreateLocalTempFile(HostTempFile& temp, int16_t& error) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string dir = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  if (dir.back() != '/') dir.push_back('/');
#ifdef O_TMPFILE
  int fd = OpenRetrying(dir, O_TMPFILE | O_RDWR, 0600);
  if (fd >= 0) {
    temp = HostTempFile{fd, {}};
    error = 0;
    return fd;
  }
#endif
  for (int attempt = 0; attempt < kTempTries; ++attempt) {
    std::string path = ShortTempName(dir);
    int made = OpenRetrying(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (made >= 0) {
      unlink(path.c_str());
      temp = HostTempFile{made, {}};
      error = 0;
      return made;
    }
    if (errno != EEXIST) {
      error = DosErrorFor(errno, true);
      return 0;
    }
  }
  error = kAccessDenied;
  return 0;
}

// Puts the temporary file in place as the object `to` and closes it.
int16_t PutIntoPlace(HostTempFile& temp, const std::string& to, bool replace) {
  int handle = temp.handle;
  temp.handle = 0;
  objects::ObjectName object;
  int16_t error = 0;
  objects::ObjectOfName(to, object, error);
  if (error == 0) error = objects::PutFileAsObject(object, handle, replace);
  int16_t closed = 0;
  HandleClose(handle, closed);
  return error != 0 ? error : closed;
}

}  // namespace

int CreateTempFile(const std::string& final_path, HostTempFile& temp, int16_t& error) {
  if (objects::IsObjectName(final_path)) return CreateLocalTempFile(temp, error);
#ifdef O_TMPFILE
  int fd = OpenUnnamed(final_path);
  if (fd >= 0) {
    temp = HostTempFile{fd, {}};
    error = 0;
    return fd;
  }
  if (!NoUnnamedFiles(errno)) {
    error = NameErrorFor(errno, final_path);
    return 0;
  }
#endif
  return CreateNamedTempFile(final_path, temp, error);
}

int CreateNamedTempFile(const std::string& final_path, HostTempFile& temp, int16_t& error) {
  if (objects::IsObjectName(final_path)) return CreateLocalTempFile(temp, error);
  std::string dir = DirectoryOf(final_path);
  for (int attempt = 0; attempt < kTempTries; ++attempt) {
    std::string path = ShortTempName(dir);
    int fd = OpenRetrying(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, kNewFileMode);
    if (fd >= 0) {
      temp = HostTempFile{fd, path};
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

int16_t MoveIntoPlace(HostTempFile& temp, const std::string& to, bool replace) {
  if (objects::IsObjectName(to)) return PutIntoPlace(temp, to, replace);
  int16_t error = 0;
  int handle = temp.handle;
  temp.handle = 0;
  if (!temp.name.empty()) {
    HandleClose(handle, error);
    if (error != 0) return error;
    if (replace) return rename(temp.name.c_str(), to.c_str()) == 0 ? 0 : MoveErrorFor(errno, true);
    return MoveErrorFor(RenameNoReplace(temp.name, to), false);
  }
#ifdef O_TMPFILE
  // An unnamed file is lost at its close, so the close of a copy of its
  // handle reports what the close would before the file gets its name.
  int copy = dup(handle);
  if (copy < 0) error = DosErrorFor(errno, true);
  if (error == 0) HandleClose(copy, error);
  int failure = error == 0 ? LinkUnnamed(handle, to, replace, temp.slot) : 0;
  int16_t closed = 0;
  HandleClose(handle, closed);
  if (error != 0) return error;
  if (failure != 0) return MoveErrorFor(failure, replace);
  return closed;
#else
  HandleClose(handle, error);
  return error != 0 ? error : kAccessDenied;
#endif
}

void HoldTemp(const HostTempFile& temp) {
  if (objects::IsObjectName(temp.name)) {
    // An object put in place and held until it is kept.
    objects::ObjectName object;
    int16_t error = 0;
    objects::ObjectOfName(temp.name, object, error);
    int held = error == 0 ? objects::HoldMadeObject(object) : -1;
    LetGoOfObject(temp.slot);
    held_objects[temp.slot] = object;
    if (held >= 0) held_object[temp.slot].store(held + 1);
    return;
  }
  if (temp.name.empty()) {
    LetGoOfTemp(temp.slot);
  } else {
    HoldName(temp.name, temp.slot);
  }
}

void LetGoOfTemp(int slot) {
  LetGoOfObject(slot);
  delete[] held_temp[slot].exchange(nullptr);
  delete[] taken_temp[slot].exchange(nullptr);
}

void RemoveHeldTemp(int slot) {
  RemoveHeldName(slot);
  // An object held is taken back at once (this is not the exit cleanup,
  // which leaves objects to the store's own).
  if (held_object[slot].load() > 0) {
    objects::RemoveObject(held_objects[slot]);
    LetGoOfObject(slot);
  }
}

void RemoveHeldTemps() {
  for (int slot = 0; slot < kHeldTempSlots; ++slot) RemoveHeldName(slot);
}

}  // namespace vorn
