// The temporary file's host part on Win32.
#include "vorn/fileio/temp_file.h"

#include <atomic>
#include <cstring>

#include "vorn/fileio/handles.h"
#include "vorn/fileio/windows/host_files.h"

namespace vorn {
namespace {

// Tries of a temporary name before the directory is taken to refuse it.
constexpr int kTempTries = 100;

// The names held for RemoveHeldTemp, one per slot, in the heap. One that
// RemoveHeldTemp took stays allocated (nothing is freed in the console's
// control handler) and is kept in its slot of `taken_temp`, stored there
// only once it is no longer used, until the slot's next name is held or
// let go of: it is never lost.
std::atomic<wchar_t*> held_temp[kHeldTempSlots];
std::atomic<wchar_t*> taken_temp[kHeldTempSlots];

// The directory part of a host path, its last separator included; empty
// for a name in the current directory.
std::string DirectoryOf(const std::string& path) {
  std::size_t last = path.find_last_of("/\\:");
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

// A temporary name of the program's own in `dir`: a few characters, the
// process and a serial, whatever the final name's length.
std::string ShortTempName(const std::string& dir) {
  static std::atomic<unsigned> serial{0};
  return dir + ".vorn-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(serial++) +
         ".tmp";
}

}  // namespace

// A file that is never to be seen under its own name: on this host every
// temporary file has one.
int CreateTempFile(const std::string& final_path, HostTempFile& temp, int16_t& error) {
  return CreateNamedTempFile(final_path, temp, error);
}

int CreateNamedTempFile(const std::string& final_path, HostTempFile& temp, int16_t& error) {
  std::string dir = DirectoryOf(final_path);
  for (int attempt = 0; attempt < kTempTries; ++attempt) {
    std::string path = ShortTempName(dir);
    std::wstring wide;
    if (!WideName(path, wide)) {
      error = 3;
      return 0;
    }
    HANDLE file = CreateForLayer(wide, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    if (file != INVALID_HANDLE_VALUE) {
      int handle = Numbered(file, error);
      if (handle != 0) temp = HostTempFile{handle, path};
      return handle;
    }
    DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      error = DosErrorFor(code);
      return 0;
    }
  }
  error = kAccessDenied;
  return 0;
}

int16_t MoveIntoPlace(HostTempFile& temp, const std::string& to, bool replace) {
  int16_t error = 0;
  HandleClose(temp.handle, error);
  temp.handle = 0;
  if (error != 0) return error;
  std::wstring wide_from, wide_to;
  if (!WideName(temp.name, wide_from) || !WideName(to, wide_to)) return 3;
  DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), flags)) return 0;
  DWORD code = GetLastError();
  // A name that is there already, when nothing may be replaced, is the
  // "exists" case.
  if (!replace && (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)) return kFileExists;
  return DosErrorFor(code, true);
}

void HoldTemp(const HostTempFile& temp) {
  std::wstring wide;
  if (temp.name.empty() || !WideName(temp.name, wide)) {
    LetGoOfTemp(temp.slot);
    return;
  }
  wchar_t* copy = new wchar_t[wide.size() + 1];
  std::memcpy(copy, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  delete[] held_temp[temp.slot].exchange(copy);
  delete[] taken_temp[temp.slot].exchange(nullptr);
}

void LetGoOfTemp(int slot) {
  delete[] held_temp[slot].exchange(nullptr);
  delete[] taken_temp[slot].exchange(nullptr);
}

void RemoveHeldTemp(int slot) {
  // Taken, not freed: this may run in the console's control handler.
  if (wchar_t* path = held_temp[slot].exchange(nullptr)) {
    DeleteFileW(path);
    taken_temp[slot].store(path);
  }
}

void RemoveHeldTemps() {
  for (int slot = 0; slot < kHeldTempSlots; ++slot) RemoveHeldTemp(slot);
}

}  // namespace vorn
