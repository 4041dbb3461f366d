// The file-handle layer on Win32: handle numbers stand for system handles
// in a table, positions are 64-bit, and the system's error codes 2-6 are
// the program's error numbers.
#include "vorn/fileio/handles.h"

#include <string>

#include "vorn/fileio/copy.h"
#include "vorn/fileio/host.h"
#include "vorn/fileio/textfile.h"
#include "vorn/fileio/windows/host_files.h"

namespace vorn {
namespace {

// Offsets from 2^63 on cannot be handed to the host.
constexpr double kFirstUnrepresentable = 9223372036854775808.0;

bool AccessRights(int16_t access, DWORD& rights) {
  switch (access) {
    case 0:
      rights = GENERIC_READ;
      return true;
    case 1:
      rights = GENERIC_WRITE;
      return true;
    case 2:
      rights = GENERIC_READ | GENERIC_WRITE;
      return true;
    default:
      return false;
  }
}

bool MoveMethod(int16_t origin, DWORD& method) {
  switch (origin) {
    case kOriginStart:
      method = FILE_BEGIN;
      return true;
    case kOriginCurrent:
      method = FILE_CURRENT;
      return true;
    case kOriginEnd:
      method = FILE_END;
      return true;
    default:
      return false;
  }
}

// Gives an opened system handle its number: too many open files (4) when
// the table is full, and the file is closed again.
int Numbered(HANDLE file, int16_t& error) {
  int handle = NumberHandle(file);
  if (handle < 0) {
    CloseHandle(file);
    error = kTooManyOpenFiles;
    return 0;
  }
  error = 0;
  return handle;
}

// Opens or creates a file by name, or hands back the error number.
HANDLE OpenByName(std::string_view name, DWORD rights, DWORD disposition, int16_t& error) {
  std::wstring path;
  if (!WidePath(name, path)) {
    error = kPathNotFound;
    return INVALID_HANDLE_VALUE;
  }
  HANDLE file = CreateForLayer(path, rights, disposition);
  error = file == INVALID_HANDLE_VALUE ? DosErrorFor(GetLastError()) : 0;
  return file;
}

}  // namespace

int HandleOpen(std::string_view name, int16_t access, int16_t& error) {
  DWORD rights;
  if (!AccessRights(access, rights)) {
    error = kInvalidAccessCode;
    return 0;
  }
  HANDLE file = OpenByName(name, rights, OPEN_EXISTING, error);
  if (file == INVALID_HANDLE_VALUE) return 0;
  error = RefusedOpen(file, access != 0);
  if (error != 0) {
    CloseHandle(file);
    return 0;
  }
  return Numbered(file, error);
}

// A read-only file or a directory refuses to be created over (5) before
// anything of it changes: the test comes first, since not every system
// refuses to empty a read-only file itself.
int HandleCreate(std::string_view name, int16_t /*attribute*/, int16_t& error) {
  std::wstring path;
  if (WidePath(name, path)) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
      error = kAccessDenied;
      return 0;
    }
  }
  HANDLE file = OpenByName(name, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, error);
  if (file == INVALID_HANDLE_VALUE) return 0;
  return Numbered(file, error);
}

// The end of a pipe whose writer has gone is the end of its input.
void HandleRead(int handle, void* buffer, uint16_t count, uint16_t& bytes_read, int16_t& error) {
  bytes_read = 0;
  HANDLE file = SystemHandle(handle);
  if (file == INVALID_HANDLE_VALUE) {
    error = kInvalidHandle;
    return;
  }
  DWORD got = 0;
  if (!ReadFile(file, buffer, count, &got, nullptr)) {
    DWORD code = GetLastError();
    error =
        code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF ? 0 : DosErrorFor(code, false, true);
    return;
  }
  bytes_read = static_cast<uint16_t>(got);
  error = 0;
}

void HandleWrite(int handle, const void* buffer, uint16_t count, uint16_t& bytes_written,
                 int16_t& error) {
  bytes_written = static_cast<uint16_t>(HandleWriteAll(handle, buffer, count, error));
}

void HandleClose(int handle, int16_t& error) {
  HANDLE file = ForgetHandle(handle);
  if (file == INVALID_HANDLE_VALUE) {
    error = kInvalidHandle;
    return;
  }
  error = CloseHandle(file) ? 0 : DosErrorFor(GetLastError(), true, false);
}

// A file without positions (a pipe, the console) is a seek error, as is a
// position before the start of the file.
Real HandleSeek(int handle, Real position, int16_t origin, int16_t& error) {
  const Real kFailed = Real(int16_t{-1});
  DWORD method;
  if (!MoveMethod(origin, method)) {
    error = kInvalidFunction;
    return kFailed;
  }
  HANDLE file = SystemHandle(handle);
  if (file == INVALID_HANDLE_VALUE) {
    error = kInvalidHandle;
    return kFailed;
  }
  Real whole = position.Whole();
  if (whole.Value() >= kFirstUnrepresentable || whole.Value() <= -kFirstUnrepresentable ||
      GetFileType(file) != FILE_TYPE_DISK) {
    error = kSeekError;
    return kFailed;
  }
  LARGE_INTEGER distance;
  LARGE_INTEGER result;
  distance.QuadPart = whole.Trunc64("HandleSeek");
  if (!SetFilePointerEx(file, distance, &result, method)) {
    error = DosErrorFor(GetLastError());
    return kFailed;
  }
  error = 0;
  return Real(static_cast<int64_t>(result.QuadPart));
}

void MakeDir(std::string_view name, int16_t& error) {
  std::wstring path;
  if (!WidePath(name, path)) {
    error = kPathNotFound;
    return;
  }
  if (CreateDirectoryW(path.c_str(), nullptr)) {
    error = 0;
    return;
  }
  // Making a directory, a missing name can only be a missing directory above.
  DWORD code = GetLastError();
  error = code == ERROR_FILE_NOT_FOUND ? kPathNotFound : DosErrorFor(code);
}

bool NamesOpenFile(std::string_view name, int handle) {
  FileIdentity named;
  FileIdentity open;
  return IdentifyFile(name, named) && IdentifyHandle(handle, open) && named == open;
}

}  // namespace vorn
