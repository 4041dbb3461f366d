// What a name or a handle stands for on Win32: usable files and identities
// (volume serial number and file index).
#include "vorn/fileio/host.h"

#include "vorn/fileio/handles.h"
#include "vorn/fileio/windows/host_files.h"

namespace vorn {
namespace {

bool IdentityOf(HANDLE file, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  identity = {info.dwVolumeSerialNumber,
              (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return true;
}

// Tries the open for reading and writing that FileExists stands for.
bool OpensForReadWrite(const std::wstring& path) {
  HANDLE file = CreateForLayer(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool usable = RefusedOpen(file, true) == 0;
  CloseHandle(file);
  return usable;
}

// A symbolic link or another reparse point, whether or not what it names
// is there.
bool IsReparsePoint(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

bool HostNamesUsableFile(std::string_view name) {
  std::wstring path;
  if (!WidePath(name, path)) return false;
  return OpensForReadWrite(path) || IsReparsePoint(path);
}

bool IdentifyHandle(int handle, FileIdentity& identity) {
  HANDLE file = SystemHandle(handle);
  return file != INVALID_HANDLE_VALUE && IdentityOf(file, identity);
}

// Opened for its attributes only, so that neither a directory nor a file
// open elsewhere without sharing stands in the way.
bool IdentifyFile(std::string_view name, FileIdentity& identity) {
  if (name.empty()) return IdentifyHandle(kStandardInput, identity);
  std::wstring path;
  if (!WidePath(name, path)) return false;
  HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool known = IdentityOf(file, identity);
  CloseHandle(file);
  return known;
}

}  // namespace vorn
