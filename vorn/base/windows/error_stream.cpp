// Standard error on Windows: the standard error handle.
#include "vorn/base/error_stream.h"

#include <windows.h>

namespace vorn {

void WriteSomeToStandardError(const char* bytes, std::size_t size) {
  DWORD written = 0;
  DWORD count = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), bytes, count, &written, nullptr);
}

}  // namespace vorn
