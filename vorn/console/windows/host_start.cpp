// How vorn starts on Windows: its standard handles and its command tail.
#include "vorn/console/host_start.h"

#include "vorn/console/windows/command_tail.h"
#include "vorn/console/windows/console_host.h"

namespace vorn {
namespace {

// A standard handle that is not there is taken by the null device. Returns
// false when it was not there.
bool HoldStandardHandle(DWORD which, DWORD access) {
  HANDLE handle = GetStdHandle(which);
  bool open = handle != nullptr && handle != INVALID_HANDLE_VALUE &&
              (GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR);
  if (open) return true;
  HANDLE null_device = CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
  if (null_device != INVALID_HANDLE_VALUE) SetStdHandle(which, null_device);
  return false;
}

}  // namespace

bool HoldStandardStreams() {
  HoldStandardHandle(STD_INPUT_HANDLE, GENERIC_READ);
  bool stdout_open = HoldStandardHandle(STD_OUTPUT_HANDLE, GENERIC_WRITE);
  HoldStandardHandle(STD_ERROR_HANDLE, GENERIC_WRITE);
  return stdout_open;
}

// The system's own command tail, not the C library's reading of it.
std::vector<std::string> CommandLineWords(int /*argc*/, char** /*argv*/) {
  return SplitCommandTail(ProgramBytes(CommandTailOf(GetCommandLineW())));
}

}  // namespace vorn
