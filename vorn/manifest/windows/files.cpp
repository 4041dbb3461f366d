// The manifest's host requests on Win32.
#include "vorn/manifest/files.h"

#include <atomic>
#include <cstring>

#include "vorn/fileio/handles.h"
#include "vorn/fileio/windows/host_files.h"

namespace vorn {
namespace {

// Tries of a temporary name before the directory is taken to refuse it.
constexpr int kTempTries = 100;

std::atomic<wchar_t*> held_temp{nullptr};

int Numbered(HANDLE file, int16_t& error) {
  int handle = NumberHandle(file);
  if (handle < 0) {
    CloseHandle(file);
    error = 4;  // too many open files
    return 0;
  }
  error = 0;
  return handle;
}

}  // namespace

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

bool EntryExists(const std::string& path) {
  std::wstring wide;
  return WideName(path, wide) && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int CreateTempFile(const std::string& base, std::string& path, int16_t& error) {
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < kTempTries; ++attempt) {
    path = base + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(serial++) +
           ".tmp";
    std::wstring wide;
    if (!WideName(path, wide)) {
      error = 3;
      return 0;
    }
    HANDLE file = CreateForLayer(wide, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    if (file != INVALID_HANDLE_VALUE) return Numbered(file, error);
    DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      error = DosErrorFor(code);
      return 0;
    }
  }
  error = kAccessDenied;
  return 0;
}

int16_t MoveIntoPlace(const std::string& from, const std::string& to, bool replace) {
  std::wstring wide_from, wide_to;
  if (!WideName(from, wide_from) || !WideName(to, wide_to)) return 3;
  DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), flags)) return 0;
  return DosErrorFor(GetLastError(), true);
}

// MoveFileEx replaces neither a directory nor a read-only file.
int16_t ReplacementRefused(const std::string& path) {
  std::wstring wide;
  if (!WideName(path, wide)) return 0;
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  return attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY) ? kAccessDenied : 0;
}

void RemoveFile(const std::string& path) {
  std::wstring wide;
  if (WideName(path, wide)) DeleteFileW(wide.c_str());
}

int HandleForThread(int handle, int16_t& error) {
  HANDLE own = ReOpenFile(SystemHandle(handle), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (own == INVALID_HANDLE_VALUE) {
    error = DosErrorFor(GetLastError());
    return 0;
  }
  return Numbered(own, error);
}

void HoldTemp(const std::string& path) {
  std::wstring wide;
  if (!WideName(path, wide)) return;
  wchar_t* copy = new wchar_t[wide.size() + 1];
  std::memcpy(copy, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  delete[] held_temp.exchange(copy);
}

void LetGoOfTemp() {
  delete[] held_temp.exchange(nullptr);
}

void RemoveHeldTemp() {
  // Taken, not freed: this may run in the console's control handler.
  if (wchar_t* path = held_temp.exchange(nullptr)) DeleteFileW(path);
}

}  // namespace vorn
