// What the threads that copy need of a Windows host.
#include "vorn/workers/host_workers.h"

#include <windows.h>
#include <winioctl.h>

#include <string>
#include <string_view>

#include "vorn/fileio/windows/host_files.h"

namespace vorn {
namespace {

// The lock of the bodies held from an ending, which the ending takes and
// keeps: the console's control handler runs on a thread of its own while
// the run's thread goes on. A critical section, taken again by the thread
// that holds it, so that an ending inside a body (a refusal, a heap too
// small) goes on; never deleted, since the process may end while it is held.
struct EndingLock {
  CRITICAL_SECTION section;
  EndingLock() { InitializeCriticalSection(&section); }
};
EndingLock ending_lock;

// An ending waits this long at most for a body to return.
constexpr int kMostEndingWaitMs = 3000;

}  // namespace

// Pieces are open with deletion shared, so the name can be removed while
// the piece is open: it goes then, or, where the system keeps a removed
// file's name until its last handle is closed (older systems, wine), it
// can no longer be opened and goes with that close, at the latest as the
// process ends. Made without the heap: this runs in the console's control
// handler, and in an ending for want of heap.
void RemovePieceNow(const char* path, int /*handle*/) {
  wchar_t wide[kLongestWideName];
  if (path != nullptr && WideNameNow(path, wide)) DeleteFileW(wide);
}

// A disk that turns is one whose device reports a seek penalty, asked of
// the volume the file lies on. A volume the system cannot ask (a network
// share, one over several disks, a system that does not answer) is taken
// for one that does not turn.
bool OnTurningDisk(int handle) {
  wchar_t path[kLongestWideName];
  DWORD length =
      GetFinalPathNameByHandleW(SystemHandle(handle), path, kLongestWideName, VOLUME_NAME_GUID);
  if (length == 0 || length >= kLongestWideName) return false;
  // \\?\Volume{...}\dir\file: the volume is named up to the backslash
  // after the fourth, without it.
  std::wstring_view name(path, length);
  std::size_t root = name.find(L'\\', 4);
  if (root == std::wstring_view::npos) return false;
  std::wstring volume(name.substr(0, root));
  HANDLE device = CreateFileW(volume.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) return false;
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceSeekPenaltyProperty;
  query.QueryType = PropertyStandardQuery;
  DEVICE_SEEK_PENALTY_DESCRIPTOR penalty{};
  DWORD got = 0;
  const bool asked = DeviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query,
                                     &penalty, sizeof penalty, &got, nullptr) != 0;
  CloseHandle(device);
  return asked && got >= sizeof penalty && penalty.IncursSeekPenalty;
}

void WithEndingSignalsHeld(const std::function<void()>& body) {
  EnterCriticalSection(&ending_lock.section);
  try {
    body();
  } catch (...) {
    LeaveCriticalSection(&ending_lock.section);
    throw;
  }
  LeaveCriticalSection(&ending_lock.section);
}

// The lock is kept until the process ends: a body after the ending waits
// there for the end. One that holds it too long (a stuck create on a
// network drive) is given up on, so that the ending still happens.
void EnterEnding() {
  for (int waited = 0; !TryEnterCriticalSection(&ending_lock.section); ++waited) {
    if (waited >= kMostEndingWaitMs) return;
    Sleep(1);
  }
}

}  // namespace vorn
