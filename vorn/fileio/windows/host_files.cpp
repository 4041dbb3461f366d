// Win32 helpers shared by the file layer's sources.
#include "vorn/fileio/windows/host_files.h"

#include <array>
#include <atomic>
#include <cwchar>

#include "vorn/fileio/handles.h"
#include "vorn/fileio/names.h"

namespace vorn {
namespace {

// The handle table: the system handle for each number, the standard ones
// looked up when first used. Fixed arrays of atomics, so that threads may
// look up their handles while others open and close theirs. Beside each
// number, the overlapped handle its reads at offsets may go through
// (nullptr while none was asked for, INVALID_HANDLE_VALUE where none could
// be made) and whether a read at an offset holds its file position.
struct HandleTable {
  std::array<std::atomic<HANDLE>, kMostHandles> slots;
  std::array<std::atomic<HANDLE>, kMostHandles> readers;
  std::array<std::atomic<bool>, kMostHandles> positions_held;
  std::atomic<int> used{kFirstFileHandle};  // numbers ever given, the standard ones included

  HandleTable() {
    for (std::atomic<HANDLE>& slot : slots) slot.store(INVALID_HANDLE_VALUE);
    for (std::atomic<HANDLE>& reader : readers) reader.store(nullptr);
    for (std::atomic<bool>& held : positions_held) held.store(false);
    const DWORD standard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
      HANDLE system = GetStdHandle(standard[i]);
      slots[static_cast<std::size_t>(i)].store(system == nullptr ? INVALID_HANDLE_VALUE : system);
    }
  }
};

HandleTable& Table() {
  static HandleTable table;
  return table;
}

// Names longer than this go to the system in the "\\?\" form: it is the
// limit CreateDirectoryW keeps (MAX_PATH less a file name of 8.3).
constexpr std::size_t kLongestPlainName = MAX_PATH - 12;

bool ToWide(const std::string& bytes, std::wstring& wide) {
  if (bytes.empty()) {
    wide.clear();
    return true;
  }
  int size = static_cast<int>(bytes.size());
  int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  if (n <= 0) return false;
  wide.assign(static_cast<std::size_t>(n), L'\0');
  return MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), n) == n;
}

bool HasLongPrefix(const std::wstring& path) {
  return path.rfind(L"\\\\?\\", 0) == 0;
}

// The system's absolute form of a path, "." and ".." resolved.
bool FullPathName(const std::wstring& path, std::wstring& full) {
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return false;
  full.assign(n, L'\0');
  n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return false;
  full.resize(n);
  return true;
}

// The "\\?\" form of a long name: the system takes such a name as it
// stands, so it is made absolute, with "\" separators, "." and ".."
// resolved, first; a UNC name \\server\share becomes \\?\UNC\server\share.
bool LongForm(std::wstring& path) {
  std::wstring full;
  if (!FullPathName(path, full)) return false;
  if (full.rfind(L"\\\\", 0) == 0)
    path = L"\\\\?\\UNC\\" + full.substr(2);
  else
    path = L"\\\\?\\" + full;
  return true;
}

}  // namespace

HANDLE SystemHandle(int handle) {
  HandleTable& table = Table();
  if (handle < 0 || handle >= table.used.load()) return INVALID_HANDLE_VALUE;
  return table.slots[static_cast<std::size_t>(handle)].load();
}

// A free number is claimed by exchanging its slot's INVALID_HANDLE_VALUE
// for the handle, so that two threads never get the same one; `used` then
// grows past it before the number is handed out.
int NumberHandle(HANDLE system) {
  HandleTable& table = Table();
  for (int i = kFirstFileHandle; i < kMostHandles; ++i) {
    std::atomic<HANDLE>& slot = table.slots[static_cast<std::size_t>(i)];
    HANDLE free = INVALID_HANDLE_VALUE;
    if (slot.load() != free || !slot.compare_exchange_strong(free, system)) continue;
    int used = table.used.load();
    while (used <= i && !table.used.compare_exchange_weak(used, i + 1)) {
    }
    return i;
  }
  return -1;
}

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

// The overlapped handle goes first, so that a number free again has none.
HANDLE ForgetHandle(int handle) {
  HandleTable& table = Table();
  if (handle < 0 || handle >= table.used.load()) return INVALID_HANDLE_VALUE;
  const auto at = static_cast<std::size_t>(handle);
  HANDLE reader = table.readers[at].exchange(nullptr);
  if (reader != nullptr && reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  return table.slots[at].exchange(INVALID_HANDLE_VALUE);
}

namespace {

// The file of `file` opened again for overlapped reads, or
// INVALID_HANDLE_VALUE. A read of no bytes at the file position asks the
// handle for the right to read and moves nothing: a number open only for
// writing reads nothing through a handle of its own.
HANDLE OpenOverlappedReader(HANDLE file) {
  if (GetFileType(file) != FILE_TYPE_DISK) return INVALID_HANDLE_VALUE;
  char none;
  DWORD got = 0;
  if (!ReadFile(file, &none, 0, &got, nullptr)) return INVALID_HANDLE_VALUE;
  return ReOpenFile(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    FILE_FLAG_OVERLAPPED);
}

}  // namespace

// Two threads that make one at once keep the first stored; the other is
// closed again.
HANDLE OverlappedReader(int handle, bool make) {
  HandleTable& table = Table();
  if (handle < 0 || handle >= table.used.load()) return INVALID_HANDLE_VALUE;
  const auto at = static_cast<std::size_t>(handle);
  HANDLE reader = table.readers[at].load();
  if (reader != nullptr || !make) return reader == nullptr ? INVALID_HANDLE_VALUE : reader;
  HANDLE file = table.slots[at].load();
  if (file == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
  HANDLE made = OpenOverlappedReader(file);
  HANDLE none = nullptr;
  if (table.readers[at].compare_exchange_strong(none, made)) return made;
  if (made != INVALID_HANDLE_VALUE) CloseHandle(made);
  return none;
}

bool HoldPosition(int handle) {
  return !Table().positions_held[static_cast<std::size_t>(handle)].exchange(true);
}

void ReleasePosition(int handle) {
  Table().positions_held[static_cast<std::size_t>(handle)].store(false);
}

bool WideName(std::string_view name, std::wstring& path) {
  if (name.find('\0') != std::string_view::npos) return false;
  if (!ToWide(std::string(name), path)) return false;
  if (path.size() > kLongestPlainName && !HasLongPrefix(path)) return LongForm(path);
  return true;
}

bool WidePath(std::string_view name, std::wstring& path) {
  if (name.find('\0') != std::string_view::npos) return false;
  return WideName(ResolveName(name), path);
}

bool WideMadePath(std::string_view name, std::wstring& path) {
  if (name.find('\0') != std::string_view::npos) return false;
  return WideName(ResolveMadeName(name), path);
}

// As WideName and LongForm, in the caller's buffer and one of its own.
bool WideNameNow(const char* name, wchar_t* wide) {
  constexpr int kRoom = static_cast<int>(kLongestWideName);
  wide[0] = L'\0';
  if (name[0] == '\0') return true;
  int n = MultiByteToWideChar(CP_ACP, 0, name, -1, wide, kRoom);
  if (n <= 0) return false;
  const std::size_t length = static_cast<std::size_t>(n - 1);
  if (length <= kLongestPlainName || std::wcsncmp(wide, L"\\\\?\\", 4) == 0) return true;
  wchar_t full[kLongestWideName];
  DWORD got = GetFullPathNameW(wide, kLongestWideName, full, nullptr);
  if (got == 0 || got >= kLongestWideName) return false;
  const bool unc = full[0] == L'\\' && full[1] == L'\\';
  const wchar_t* prefix = unc ? L"\\\\?\\UNC\\" : L"\\\\?\\";
  const wchar_t* rest = unc ? full + 2 : full;
  if (std::wcslen(prefix) + std::wcslen(rest) >= kLongestWideName) return false;
  std::wcscpy(wide, prefix);
  std::wcscat(wide, rest);
  return true;
}

bool NamesDevice(const std::wstring& path, bool& null) {
  null = false;
  if (HasLongPrefix(path)) return false;  // taken as it stands: a file's name
  std::wstring full;
  if (!FullPathName(path, full)) return false;
  if (full.rfind(L"\\\\.\\", 0) != 0) return false;
  null = CompareStringOrdinal(full.c_str() + 4, -1, L"NUL", -1, TRUE) == CSTR_EQUAL;
  return true;
}

bool OutOfSpace(DWORD code) {
  return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
}

int16_t DosErrorFor(DWORD code, bool writing, bool reading) {
  switch (code) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
      return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_DELETE_PENDING:
    case ERROR_PRIVILEGE_NOT_HELD:
      return kAccessDenied;
    case ERROR_INVALID_HANDLE:
      return kInvalidHandle;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK_ON_DEVICE:
      return kSeekError;
    default:
      break;
  }
  bool io_failure = code == ERROR_WRITE_FAULT || code == ERROR_READ_FAULT || code == ERROR_CRC ||
                    code == ERROR_IO_DEVICE || code == ERROR_GEN_FAILURE;
  if (writing && (io_failure || OutOfSpace(code))) return kWriteFault;
  if (reading && io_failure) return kReadFault;
  return kGeneralFailure;
}

HANDLE CreateForLayer(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags) {
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

int16_t RefusedOpen(HANDLE file, bool writing) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) {
    // A device or a pipe has no such information and no attributes to refuse.
    return 0;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return kAccessDenied;
  if (writing && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) return kAccessDenied;
  return 0;
}

}  // namespace vorn
