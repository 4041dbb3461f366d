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

// Why a name that is there already cannot be made a new file: a directory
// or a read-only file refuses to be created over (5), as they always have;
// any other entry, a symbolic link included, exists (80).
int16_t ExistingNameError(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return kFileExists;
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return kAccessDenied;
  return kFileExists;
}

// What a piece may replace: a file that is not read-only, or the null
// device; a pipe or another device is refused.
int16_t RefusedReplacement(HANDLE file, bool null_device) {
  switch (GetFileType(file)) {
    case FILE_TYPE_DISK:
      return RefusedOpen(file, true);
    case FILE_TYPE_CHAR:
      return null_device ? 0 : kAccessDenied;
    default:
      return kAccessDenied;
  }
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

// Standard input has no name to open it by: its handle is taken again, a
// second system handle on the same file, pipe or device.
int HandleOpenStandardInput(int16_t& error) {
  HANDLE standard = SystemHandle(kStandardInput);
  if (standard == INVALID_HANDLE_VALUE) {
    error = kInvalidHandle;
    return 0;
  }
  HANDLE own = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), standard, GetCurrentProcess(), &own, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    error = DosErrorFor(GetLastError());
    return 0;
  }
  return Numbered(own, error);
}

int HandleCreateNew(std::string_view name, int16_t /*attribute*/, int16_t& error) {
  std::wstring path;
  if (!WideMadePath(name, path)) {
    error = kPathNotFound;
    return 0;
  }
  bool null_device;
  if (NamesDevice(path, null_device)) {
    error = kFileExists;  // a device is always there
    return 0;
  }
  // A symbolic link is a name that exists, whether or not its target does.
  HANDLE file =
      CreateForLayer(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    error = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? ExistingNameError(path)
                                                                      : DosErrorFor(code);
    return 0;
  }
  return Numbered(file, error);
}

// The system refuses to open a read-only file or a directory for writing,
// so neither is ever emptied; a device other than the null device is
// refused before it is opened, since opening it may act on it.
int HandleOpenToReplace(std::string_view name, int16_t /*attribute*/, int16_t& error) {
  std::wstring path;
  if (!WideMadePath(name, path)) {
    error = kPathNotFound;
    return 0;
  }
  bool null_device = false;
  if (NamesDevice(path, null_device) && !null_device) {
    error = kAccessDenied;
    return 0;
  }
  HANDLE file = CreateForLayer(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) {
    error = DosErrorFor(GetLastError());
    return 0;
  }
  // The file opened decides, whatever the name stood for a moment before.
  error = RefusedReplacement(file, null_device);
  if (error != 0) {
    CloseHandle(file);
    return 0;
  }
  return Numbered(file, error);
}

int HandleCreate(std::string_view name, int16_t attribute, int16_t& error) {
  int handle = HandleOpenToReplace(name, attribute, error);
  if (error != 0) return 0;
  HandleTruncate(handle, error);
  if (error != 0) {
    int16_t ignored;
    HandleClose(handle, ignored);
    return 0;
  }
  return handle;
}

void HandleTruncate(int handle, int16_t& error) {
  HANDLE file = SystemHandle(handle);
  if (file == INVALID_HANDLE_VALUE) {
    error = kInvalidHandle;
    return;
  }
  error = 0;
  if (GetFileType(file) != FILE_TYPE_DISK) return;  // the null device
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) {
    error = DosErrorFor(GetLastError(), true, false);
  }
}

bool HandleRewrite(int handle, const void* bytes, std::size_t count, int16_t& error) {
  HANDLE file = SystemHandle(handle);
  if (file == INVALID_HANDLE_VALUE) {
    error = kInvalidHandle;
    return false;
  }
  error = 0;
  if (GetFileType(file) != FILE_TYPE_DISK) return false;  // the null device
  LARGE_INTEGER start{};
  LARGE_INTEGER size{};
  if (count > 0 && GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
      SetFilePointerEx(file, start, nullptr, FILE_BEGIN) &&
      HandleWriteAll(handle, bytes, count, error) == count && SetEndOfFile(file)) {
    return true;
  }
  HandleTruncate(handle, error);
  return false;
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

// A file's bytes are its own as they are written.
void HandleFinishWrites(int /*handle*/, int16_t& error) {
  error = 0;
}

// No object of a store is open on Windows: nothing is made ahead.
bool HandleFinishAhead(int /*handle*/, const void* /*last*/, std::size_t /*count*/,
                       int16_t& error) {
  error = 0;
  return true;
}

void HandleCloseDiscarding(int handle) {
  int16_t ignored = 0;
  HandleClose(handle, ignored);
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

// This build reads and writes no object store.
bool NameIsRemote(std::string_view /*name*/) {
  return false;
}

bool HandlesSameFile(int a, int b) {
  FileIdentity first;
  FileIdentity second;
  return IdentifyHandle(a, first) && IdentifyHandle(b, second) && first == second;
}

}  // namespace vorn
