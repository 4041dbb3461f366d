// The manifest's host requests on Win32.
#include "vorn/manifest/files.h"

#include "vorn/fileio/handles.h"
#include "vorn/fileio/windows/host_files.h"

namespace vorn {

// Failure is a return of 0 with `error` set, which callers such as IsOpenFile test for; a name
// WideName refuses never reaches the system.
int OpenExactForReading(const std::string& path, int16_t& error) {
  std::wstring wide;
  if (!WideName(path, wide)) {
    error = 3;
    return 0;
  }
  HANDLE file = CreateForLayer(wide, GENERIC_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) {
    error = DosErrorFor(GetLastError());
    return 0;
  }
  if (GetFileType(file) != FILE_TYPE_DISK || RefusedOpen(file, false) != 0) {
    CloseHandle(file);
    error = kAccessDenied;  // a directory or a device is no piece
    return 0;
  }
  return Numbered(file, error);
}

// A query that fails for whatever reason, denied access included, counts as no entry. A symbolic
// link is looked at itself, so a dangling one exists.
bool EntryExists(const std::string& path) {
  std::wstring wide;
  return WideName(path, wide) && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// MoveFileEx replaces neither a directory nor a read-only file.
int16_t ReplacementRefused(const std::string& path) {
  std::wstring wide;
  if (!WideName(path, wide)) return 0;
  DWORD attributes = GetFileAttributesW(wide.c_str());
  // Nothing there to replace, so nothing to refuse.
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  return attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY) ? kAccessDenied : 0;
}

void RemoveFile(const std::string& path) {
  std::wstring wide;
  // Best effort: a failed delete goes unreported.
  if (WideName(path, wide)) DeleteFileW(wide.c_str());
}

int HandleForThread(int handle, int16_t& error) {
  // Reopened rather than duplicated: a duplicate would share the file position, and threads
  // reading one input would move each other's place.
  HANDLE own = ReOpenFile(SystemHandle(handle), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (own == INVALID_HANDLE_VALUE) {
    error = DosErrorFor(GetLastError());
    return 0;
  }
  return Numbered(own, error);
}

}  // namespace vorn
