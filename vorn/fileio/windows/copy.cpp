// Bulk transfers for the copy on Win32: reads at an offset and long writes;
// the copier always moves the bytes through its page-aligned buffer.
#include "vorn/fileio/copy.h"

#include <malloc.h>

#include <algorithm>
#include <new>
#include <thread>

#include "vorn/fileio/handles.h"
#include "vorn/fileio/windows/host_files.h"

namespace vorn {
namespace {

// The most one ReadFile or WriteFile is asked to move.
constexpr std::size_t kMostPerRequest = std::size_t{1} << 30;

DWORD RequestSize(std::size_t left) {
  return static_cast<DWORD>(std::min(left, kMostPerRequest));
}

OVERLAPPED At(int64_t offset, std::size_t done) {
  OVERLAPPED at{};
  uint64_t from = static_cast<uint64_t>(offset) + done;
  at.Offset = static_cast<DWORD>(from);
  at.OffsetHigh = static_cast<DWORD>(from >> 32);
  return at;
}

// A read at an offset moves a synchronous handle's file position all the
// same, so the position is put back afterwards.
class KeepPosition {
 public:
  explicit KeepPosition(HANDLE file) : file_(file) {
    LARGE_INTEGER zero{};
    kept_ = SetFilePointerEx(file_, zero, &at_, FILE_CURRENT) != 0;
  }
  ~KeepPosition() {
    if (kept_) SetFilePointerEx(file_, at_, nullptr, FILE_BEGIN);
  }
  KeepPosition(const KeepPosition&) = delete;
  KeepPosition& operator=(const KeepPosition&) = delete;

 private:
  HANDLE file_;
  LARGE_INTEGER at_{};
  bool kept_;
};

// Through the number's own handle, its position held by this thread.
std::size_t ReadHoldingPosition(HANDLE file, int64_t offset, uint8_t* bytes, std::size_t count,
                                int16_t& error) {
  KeepPosition keep(file);
  std::size_t done = 0;
  while (done < count) {
    OVERLAPPED at = At(offset, done);
    DWORD got = 0;
    if (!ReadFile(file, bytes + done, RequestSize(count - done), &got, &at)) {
      DWORD code = GetLastError();
      if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) break;
      error = DosErrorFor(code, false, true);
      return 0;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

// Through the number's overlapped handle. Each read waits on an event of
// its own: several threads may be reading through that handle at once,
// and its own signal would not tell whose read has ended.
std::size_t ReadOverlapped(HANDLE reader, int64_t offset, uint8_t* bytes, std::size_t count,
                           int16_t& error) {
  HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (ended == nullptr) {
    error = DosErrorFor(GetLastError(), false, true);
    return 0;
  }
  std::size_t done = 0;
  while (done < count) {
    OVERLAPPED at = At(offset, done);
    at.hEvent = ended;
    DWORD got = 0;
    DWORD code = ReadFile(reader, bytes + done, RequestSize(count - done), nullptr, &at)
                     ? ERROR_SUCCESS
                     : GetLastError();
    if (code == ERROR_SUCCESS || code == ERROR_IO_PENDING) {
      code = GetOverlappedResult(reader, &at, &got, TRUE) ? ERROR_SUCCESS : GetLastError();
    }
    if (code == ERROR_HANDLE_EOF) break;
    if (code != ERROR_SUCCESS) {
      error = DosErrorFor(code, false, true);
      done = 0;
      break;
    }
    if (got == 0) break;
    done += got;
  }
  CloseHandle(ended);
  return done;
}

}  // namespace

// Reads at offsets leave the number's own file position as it was: read
// through its handle by one thread at a time (which puts the position
// back), and through its overlapped handle by any others meanwhile.
bool ReadsAtOffsetsAtOnce() {
  return true;
}

// A read goes through the number's own handle whenever no other holds its
// position: alone it costs the least there. One that finds the position
// held reads through the overlapped handle, made then; where the file
// gives none, it waits for the position.
std::size_t HandleReadAt(int handle, int64_t offset, void* buffer, std::size_t count,
                         int16_t& error) {
  HANDLE file = SystemHandle(handle);
  error = 0;
  if (file == INVALID_HANDLE_VALUE) {
    error = kInvalidHandle;
    return 0;
  }
  if (count == 0) return 0;
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  for (;;) {
    if (HoldPosition(handle)) {
      std::size_t done = ReadHoldingPosition(file, offset, bytes, count, error);
      ReleasePosition(handle);
      return done;
    }
    HANDLE reader = OverlappedReader(handle, true);
    if (reader != INVALID_HANDLE_VALUE) return ReadOverlapped(reader, offset, bytes, count, error);
    std::this_thread::yield();
  }
}

namespace {

// Writes `count` bytes at the file position, or at `offset` when one is
// given; a full disk ends the write short with no error.
std::size_t WriteBytes(int handle, const int64_t* offset, const void* buffer, std::size_t count,
                       int16_t& error) {
  HANDLE file = SystemHandle(handle);
  error = 0;
  if (file == INVALID_HANDLE_VALUE) {
    error = kInvalidHandle;
    return 0;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    OVERLAPPED at = offset != nullptr ? At(*offset, done) : OVERLAPPED{};
    DWORD put = 0;
    if (!WriteFile(file, bytes + done, RequestSize(count - done), &put,
                   offset != nullptr ? &at : nullptr)) {
      DWORD code = GetLastError();
      if (OutOfSpace(code)) break;
      error = DosErrorFor(code, true, false);
      return 0;
    }
    if (put == 0) break;
    done += put;
  }
  return done;
}

}  // namespace

std::size_t HandleWriteAll(int handle, const void* buffer, std::size_t count, int16_t& error) {
  return WriteBytes(handle, nullptr, buffer, count, error);
}

std::size_t HandleWriteAt(int handle, int64_t offset, const void* buffer, std::size_t count,
                          int16_t& error) {
  return WriteBytes(handle, &offset, buffer, count, error);
}

// The buffer goes to the file in one write.
std::size_t BufferWriteBytes() {
  return FileCopier::kBufferBytes;
}

// One write of the whole buffer: where it starts in a page does not matter.
std::size_t OutputWriteOffset(int /*out_handle*/) {
  return 0;
}

// Windows has no copy inside the kernel that the copier could use between
// two handles at a file position, so it copies by its buffer from the start.
FileCopier::FileCopier(int in_handle) : in_(in_handle), kernel_(false), finds_holes_(false) {}
FileCopier::~FileCopier() = default;

// The copier looks for no holes here: a file keeps them only once it is
// marked sparse, which no piece is, so every byte is copied as data.
FileCopier::Extent FileCopier::ExtentAt(int64_t in_offset) {
  return {in_offset, INT64_MAX, false};
}

bool FileCopier::LeaveHole(int /*out_handle*/, int64_t /*count*/) {
  return false;
}

int64_t FileCopier::CopyByKernel(int64_t /*in_offset*/, int /*out_handle*/, std::size_t /*count*/,
                                 CopyStop& /*stop*/, int16_t& /*error*/, bool& retry_by_buffer) {
  retry_by_buffer = true;
  return 0;
}

// Nothing is reserved ahead of the bytes, so nothing is given back.
void FileCopier::ReserveOutput(int /*out_handle*/, std::size_t /*count*/) {}
void FileCopier::ReleaseReserve(int /*out_handle*/) {}
void ReleaseReservedBlocks() {}
void ForgetReservedBlocks(int /*handle*/) {}

}  // namespace vorn
