// Standard input as one shared byte stream on Windows (see input_bytes.h):
// a pipe has bytes waiting when PeekNamedPipe says so, a file all at once.
#include "vorn/console/input_bytes.h"

#include <cstddef>

#include "vorn/console/console.h"
#include "vorn/console/windows/console_host.h"

namespace vorn {
namespace {

constexpr std::size_t kChunk = 4096;
// How often a wait for a pipe looks again; a Ctrl-Break ends the wait.
constexpr DWORD kPipeWaitMs = 10;

unsigned char buffer[kChunk];
std::size_t head = 0;
std::size_t tail = 0;
bool at_end = false;
bool read_failed = false;

HANDLE Input() {
  return StreamHandle(0);
}

bool IsPipe(HANDLE handle) {
  return GetFileType(handle) == FILE_TYPE_PIPE;
}

// Bytes waiting in the pipe; the writer's end closed counts as waiting too,
// since the read then tells the end at once.
bool PipeReady(HANDLE handle) {
  DWORD waiting = 0;
  if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &waiting, nullptr)) return true;
  return waiting > 0;
}

// Reads what is there into the empty buffer; blocks when nothing is, except
// that a Ctrl-Break ends a wait for a pipe.
void Fill() {
  head = tail = 0;
  HANDLE handle = Input();
  if (IsPipe(handle)) {
    while (!PipeReady(handle)) {
      if (CtrlBreakPending()) return;
      Sleep(kPipeWaitMs);
    }
  }
  DWORD n = 0;
  BOOL read = ReadFile(handle, buffer, kChunk, &n, nullptr);
  if (read && n > 0) {
    tail = n;
    return;
  }
  DWORD error = read ? ERROR_SUCCESS : GetLastError();
  // A Ctrl-Break cuts a read of the console short; the console acts on it.
  if (!read && CtrlBreakPending()) return;
  at_end = true;  // end of input, a closed pipe or a read error
  read_failed = !read && error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF;
}

}  // namespace

bool StdinByteReady() {
  if (head < tail) return true;
  if (at_end) return false;
  HANDLE handle = Input();
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    at_end = true;
    return false;
  }
  if (IsPipe(handle) && !PipeReady(handle)) return false;
  Fill();
  return head < tail;
}

int StdinPeekByte() {
  if (head == tail && !at_end) Fill();
  if (head == tail) return -1;
  return buffer[head];
}

int StdinGetByte() {
  int c = StdinPeekByte();
  if (c >= 0) ++head;
  return c;
}

bool StdinAtEnd() {
  return head == tail && at_end;
}

bool StdinReadFailed() {
  return read_failed;
}

}  // namespace vorn
