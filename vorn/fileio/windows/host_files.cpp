// Win32 helpers shared by the file layer's sources.
#include "vorn/fileio/windows/host_files.h"

#include <array>
#include <atomic>

#include "vorn/fileio/handles.h"
#include "vorn/fileio/names.h"

namespace vorn {
namespace {

// The handle table: the system handle for each number, the standard ones
// looked up when first used. A fixed array of atomics, so that threads
// that copy may look up their handles while the run's thread opens and
// closes others.
struct HandleTable {
  std::array<std::atomic<HANDLE>, kMostHandles> slots;
  std::atomic<int> used{kFirstFileHandle};  // numbers ever given, the standard ones included

  HandleTable() {
    for (std::atomic<HANDLE>& slot : slots) slot.store(INVALID_HANDLE_VALUE);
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

// Numbers are given by the run's thread only.
int NumberHandle(HANDLE system) {
  HandleTable& table = Table();
  const int used = table.used.load();
  for (int i = kFirstFileHandle; i < used; ++i) {
    std::atomic<HANDLE>& slot = table.slots[static_cast<std::size_t>(i)];
    if (slot.load() == INVALID_HANDLE_VALUE) {
      slot.store(system);
      return i;
    }
  }
  if (used >= kMostHandles) return -1;
  table.slots[static_cast<std::size_t>(used)].store(system);
  table.used.store(used + 1);
  return used;
}

HANDLE ForgetHandle(int handle) {
  HandleTable& table = Table();
  if (handle < 0 || handle >= table.used.load()) return INVALID_HANDLE_VALUE;
  return table.slots[static_cast<std::size_t>(handle)].exchange(INVALID_HANDLE_VALUE);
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
