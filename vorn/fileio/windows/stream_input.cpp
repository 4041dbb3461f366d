// An input read as a stream, on Win32: whatever is not a disk file (a pipe,
// the console, a device).
#include "vorn/fileio/stream_input.h"

#include <algorithm>

#include "vorn/fileio/handles.h"
#include "vorn/fileio/windows/host_files.h"

namespace vorn {
namespace {

// One ReadFile asks for no more than a DWORD holds.
constexpr std::size_t kMostPerRead = std::size_t{1} << 30;

}  // namespace

bool HandleIsStream(int handle) {
  HANDLE file = SystemHandle(handle);
  if (file == INVALID_HANDLE_VALUE) return false;
  return GetFileType(file) != FILE_TYPE_DISK;
}

// The end of a pipe whose writer has gone is the end of the stream.
std::size_t HandleReadStream(int handle, void* buffer, std::size_t count, bool& interrupted,
                             int16_t& error) {
  interrupted = false;
  error = 0;
  HANDLE file = SystemHandle(handle);
  if (file == INVALID_HANDLE_VALUE) {
    error = kInvalidHandle;
    return 0;
  }
  DWORD got = 0;
  DWORD want = static_cast<DWORD>(std::min(count, kMostPerRead));
  if (!ReadFile(file, buffer, want, &got, nullptr)) {
    DWORD code = GetLastError();
    if (code == ERROR_OPERATION_ABORTED) {
      interrupted = true;
    } else if (code != ERROR_BROKEN_PIPE && code != ERROR_HANDLE_EOF) {
      error = DosErrorFor(code, false, true);
    }
    return 0;
  }
  return got;
}

}  // namespace vorn
