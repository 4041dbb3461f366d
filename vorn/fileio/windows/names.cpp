// Name resolution on Win32: the system finds names without regard to case
// and takes "\" and "/" alike, so a name goes to it as the user typed it.
#include "vorn/fileio/names.h"

#include "vorn/fileio/host.h"
#include "vorn/fileio/windows/host_files.h"

namespace vorn {

std::string ResolveName(std::string_view name) {
  return TypedSpelling(name);
}

std::string ResolveNameUncached(std::string_view name) {
  return TypedSpelling(name);
}

std::string ResolveMadeName(std::string_view name) {
  return ResolveName(name);
}

bool ExistsAsTyped(std::string_view name) {
  std::wstring path;
  return WideName(name, path) && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The system itself finds every name afresh: there is nothing to forget.
void NoteNameCreated(const std::string& /*path*/) {}
void ForgetResolvedNames() {}

}  // namespace vorn
