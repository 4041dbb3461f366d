// What the threads that copy need of a Windows host.
#include "vorn/workers/host_workers.h"

#include <windows.h>

#include "vorn/fileio/windows/host_files.h"

namespace vorn {

// Pieces are open with deletion shared, so the name goes at once; the
// file itself when its handle is closed.
void RemovePieceNow(const char* path, int /*handle*/) {
  std::wstring wide;
  if (path != nullptr && WideName(path, wide)) DeleteFileW(wide.c_str());
}

// The system does not tell a disk that turns from one that does not
// without asking the device; the threads copy as on any other.
bool OnTurningDisk(int /*handle*/) {
  return false;
}

// The console's control handler runs on a thread of its own and ends the
// process only through the run's cleanup, which a piece being created
// cannot escape: nothing to hold here.
void WithEndingSignalsHeld(const std::function<void()>& body) {
  body();
}

}  // namespace vorn
