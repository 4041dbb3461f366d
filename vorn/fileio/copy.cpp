// The copier's host-neutral half: how much one call moves, and the copy
// through the page-aligned buffer.
#include "vorn/fileio/copy.h"

#include <algorithm>
#include <new>

namespace vorn {
namespace {

constexpr std::size_t kMostPerCall = std::size_t{1} << 30;

constexpr std::align_val_t kPageAlignment{kPageBytes};

}  // namespace

// Through the heap's own allocation, so that a heap too small for it is
// handled as every other.
AlignedBuffer::AlignedBuffer(std::size_t size) : size_(size) {
  void* p = ::operator new((size + kPageBytes - 1) / kPageBytes * kPageBytes, kPageAlignment);
  bytes_.reset(static_cast<uint8_t*>(p));
}

void AlignedBuffer::Free::operator()(uint8_t* p) const {
  ::operator delete(p, kPageAlignment);
}

int64_t FileCopier::Copy(int64_t in_offset, int out_handle, int64_t count, CopyStop& stop,
                         int16_t& error) {
  stop = CopyStop::kNone;
  error = 0;
  std::size_t n = static_cast<std::size_t>(std::min<int64_t>(count, kMostPerCall));
  if (n == 0) return 0;
  // One call stays within one run of data or of hole, so that a
  // reservation never covers a hole and a hole is never written.
  Extent run = ExtentAt(in_offset);
  n = static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(n), run.end - in_offset));
  if (run.hole && LeaveHole(out_handle, static_cast<int64_t>(n))) return static_cast<int64_t>(n);
  ReserveOutput(out_handle, n);
  int64_t moved = 0;
  bool retry_by_buffer = !kernel_;
  if (kernel_) moved = CopyByKernel(in_offset, out_handle, n, stop, error, retry_by_buffer);
  if (retry_by_buffer) {
    stop = CopyStop::kNone;
    moved = CopyByBuffer(in_offset, out_handle, n, stop, error);
  }
  if (moved == 0) ReleaseReserve(out_handle);
  return moved;
}

int64_t FileCopier::CopyByBuffer(int64_t in_offset, int out_handle, std::size_t count,
                                 CopyStop& stop, int16_t& error) {
  if (!buffer_) buffer_ = std::make_unique<AlignedBuffer>(kBufferBytes);
  // Writes end where the output's position is a multiple of their size,
  // the first one too where it lies between two (after a piece's header),
  // and the bytes are read to the same place in the buffer, so that every
  // write but the first goes from an aligned address to an aligned place:
  // the page cache then takes no part of a folio, and the processor copies
  // at its best (a source misaligned to its destination made the writes of
  // a split with --header take 1.7 times as long).
  const std::size_t most = BufferWriteBytes();
  const std::size_t inside = OutputWriteOffset(out_handle);
  uint8_t* const from = buffer_->data() + inside;
  std::size_t want = std::min(count, buffer_->size() - inside);
  std::size_t got = HandleReadAt(in_, in_offset, from, want, error);
  if (error != 0) {
    stop = CopyStop::kReadError;
    return 0;
  }
  if (got == 0) {
    stop = CopyStop::kInputEnded;
    return 0;
  }
  std::size_t put = 0;
  while (put < got) {
    std::size_t step = std::min(got - put, most - (inside + put) % most);
    int16_t write_error = 0;
    std::size_t wrote = HandleWriteAll(out_handle, from + put, step, write_error);
    put += wrote;
    if (wrote < step) break;
  }
  if (put == 0) stop = CopyStop::kOutOfSpace;
  return static_cast<int64_t>(put);
}

}  // namespace vorn
