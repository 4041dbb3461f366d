// Standard input as one shared byte stream on Windows (see input_bytes.h):
// a pipe has bytes waiting when PeekNamedPipe says so, a file all at once.
#include "vorn/console/input_bytes.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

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

// A pipe that cannot be asked how much it holds (some hosts' emulated pipes
// refuse PeekNamedPipe) is read by a thread of its own, which waits in
// ReadFile and hands over what it gets; the program then asks that thread's
// store instead, so that a key wait never blocks in a read.
class PipeReader {
 public:
  void Start(HANDLE handle) {
    std::thread([this, handle] { ReadAll(handle); }).detach();
  }
  // True when bytes are stored or the pipe has ended.
  bool Ready() {
    std::lock_guard<std::mutex> hold(lock_);
    return !bytes_.empty() || ended_;
  }
  // Waits until Ready or a Ctrl-Break is pending, then moves up to `room`
  // stored bytes to `out`. Returns how many; 0 at the end of the pipe (with
  // *failed set when a read failed) or after a Ctrl-Break.
  std::size_t Take(unsigned char* out, std::size_t room, bool* failed) {
    std::unique_lock<std::mutex> hold(lock_);
    while (bytes_.empty() && !ended_) {
      if (CtrlBreakPending()) return 0;
      stored_.wait_for(hold, std::chrono::milliseconds(kPipeWaitMs));
    }
    std::size_t n = bytes_.copy(reinterpret_cast<char*>(out), room);
    bytes_.erase(0, n);
    *failed = n == 0 && failed_;
    return n;
  }

 private:
  void ReadAll(HANDLE handle) {
    char chunk[kChunk];
    for (;;) {
      DWORD n = 0;
      BOOL read = ReadFile(handle, chunk, sizeof chunk, &n, nullptr);
      DWORD error = read ? ERROR_SUCCESS : GetLastError();
      std::lock_guard<std::mutex> hold(lock_);
      if (read && n > 0) {
        bytes_.append(chunk, n);
      } else {
        ended_ = true;
        failed_ = !read && error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF;
      }
      stored_.notify_all();
      if (ended_) return;
    }
  }

  std::mutex lock_;
  std::condition_variable stored_;
  std::string bytes_;
  bool ended_ = false;
  bool failed_ = false;
};

PipeReader* pipe_reader = nullptr;

// Bytes waiting in the pipe; the writer's end closed counts as waiting too,
// since the read then tells the end at once.
bool PipeReady(HANDLE handle) {
  if (pipe_reader != nullptr) return pipe_reader->Ready();
  DWORD waiting = 0;
  if (PeekNamedPipe(handle, nullptr, 0, nullptr, &waiting, nullptr)) return waiting > 0;
  if (GetLastError() == ERROR_BROKEN_PIPE) return true;
  pipe_reader = new PipeReader;  // lives as long as the process
  pipe_reader->Start(handle);
  return pipe_reader->Ready();
}

// Takes what the pipe's reading thread has stored, waiting for it.
void FillFromReader() {
  bool failed = false;
  tail = pipe_reader->Take(buffer, kChunk, &failed);
  if (tail > 0 || CtrlBreakPending()) return;
  at_end = true;
  read_failed = failed;
}

// Reads what is there into the empty buffer; blocks when nothing is, except
// that a Ctrl-Break ends a wait for a pipe.
void Fill() {
  head = tail = 0;
  HANDLE handle = Input();
  if (pipe_reader != nullptr) return FillFromReader();
  if (IsPipe(handle)) {
    while (!PipeReady(handle)) {
      if (CtrlBreakPending()) return;
      Sleep(kPipeWaitMs);
    }
    if (pipe_reader != nullptr) return FillFromReader();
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
