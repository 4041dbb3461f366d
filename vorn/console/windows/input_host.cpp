// Standard input as Windows reads it for the shared byte stream: a pipe has
// bytes waiting when PeekNamedPipe says so, a file all at once.
#include "vorn/console/input_host.h"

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
InputRead ReadFromReader(unsigned char* buffer, std::size_t size, std::size_t* count) {
  bool failed = false;
  *count = pipe_reader->Take(buffer, size, &failed);
  if (*count > 0) return InputRead::kBytes;
  if (CtrlBreakPending()) return InputRead::kInterrupted;
  return failed ? InputRead::kFailed : InputRead::kEnded;
}

}  // namespace

// Blocks when nothing is there, except that a Ctrl-Break ends a wait for a
// pipe.
InputRead HostReadInput(unsigned char* buffer, std::size_t size, std::size_t* count) {
  *count = 0;
  HANDLE handle = Input();
  if (pipe_reader != nullptr) return ReadFromReader(buffer, size, count);
  if (IsPipe(handle)) {
    while (!PipeReady(handle)) {
      if (CtrlBreakPending()) return InputRead::kInterrupted;
      Sleep(kPipeWaitMs);
    }
    if (pipe_reader != nullptr) return ReadFromReader(buffer, size, count);
  }
  DWORD n = 0;
  BOOL read = ReadFile(handle, buffer, static_cast<DWORD>(size), &n, nullptr);
  if (read && n > 0) {
    *count = n;
    return InputRead::kBytes;
  }
  DWORD error = read ? ERROR_SUCCESS : GetLastError();
  // A Ctrl-Break cuts a read of the console short; the console acts on it.
  if (!read && CtrlBreakPending()) return InputRead::kInterrupted;
  // The end of the input, a closed pipe or a read error.
  bool failed = !read && error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF;
  return failed ? InputRead::kFailed : InputRead::kEnded;
}

bool HostInputWaiting(bool* ended) {
  HANDLE handle = Input();
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    *ended = true;
    return false;
  }
  return !IsPipe(handle) || PipeReady(handle);
}

}  // namespace vorn
