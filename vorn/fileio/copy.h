// Bulk transfers for the copy: reads at a given offset, long writes, and a
// copier that lets the host move a file's bytes without them passing
// through the program, with an honest fallback to page-aligned buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vorn {

// The alignment of every buffer the copy uses: a page.
constexpr std::size_t kPageBytes = 4096;

// A page-aligned byte buffer of a fixed size.
class AlignedBuffer {
 public:
  explicit AlignedBuffer(std::size_t size);
  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t, Free> bytes_;
  std::size_t size_;
};

// Reads up to count bytes from offset of the file open on handle, without
// moving its file position; fewer bytes only at the end of the file. On
// failure 0 bytes and the error number (an I/O error is 30).
std::size_t HandleReadAt(int handle, int64_t offset, void* buffer, std::size_t count,
                         int16_t& error);

// Writes count bytes at offset of the file open on handle, without moving
// its file position where the host keeps it apart (it may move on
// Windows), the file growing as zeros to the offset when it is shorter. A
// short count means the space ran out (disk, quota, file size limit); any
// other failure gives 0 bytes and the error number. Threads may write
// different bytes of one file at once.
std::size_t HandleWriteAt(int handle, int64_t offset, const void* buffer, std::size_t count,
                          int16_t& error);

// True when HandleReadAt and FileCopier may read the same input from two
// threads at once: their reads then give each thread its own bytes and
// leave nothing of the handle changed.
bool ReadsAtOffsetsAtOnce();

// The most bytes of the copy's buffer that one write hands the host.
std::size_t BufferWriteBytes();
// How far the output's file position lies past the last multiple of
// BufferWriteBytes, where the host's page cache cares (0 elsewhere, or
// when it has none).
std::size_t OutputWriteOffset(int out_handle);

// Writes count bytes at the file position, as HandleWrite does: a short
// count means the space ran out (disk, quota, file size limit); any other
// failure gives 0 bytes and the error number.
std::size_t HandleWriteAll(int handle, const void* buffer, std::size_t count, int16_t& error);

// Gives back the blocks every copier reserved past the end of the piece it
// is writing, so that a run that ends in the middle of a copy leaves the
// piece holding no more space than its bytes. Safe in a signal handler.
void ReleaseReservedBlocks();
// The handle is about to be closed: its reservation is no longer the
// copier's to give back.
void ForgetReservedBlocks(int handle);

// Why a copy call moved nothing.
enum class CopyStop {
  kNone,        // it moved bytes
  kInputEnded,  // the input holds no byte at that offset
  kOutOfSpace,  // the output could not take a byte (or failed to)
  kReadError,   // the input could not be read; the error number says why
};

// Moves bytes from an input file to the end of an output file. On Linux the
// kernel copies them (copy_file_range) while it can; the first refusal, or
// an input that is not a regular file, turns the copier to its page-aligned
// buffer for good. On file systems where it is faster, a copy between
// offsets of the input and the output that fall at different places in a
// page goes through the buffer too, that call only. On Windows the copier
// uses its buffer from the start. One call behaves like one system call: it
// moves some bytes, or none and says why.
//
// Where the input has holes (runs of zeros that hold no blocks), the bytes
// that fall in a hole are left as a hole in the output too: the output's
// size grows past them without a block being written, so it holds the same
// bytes in no more space than the input. Finding the holes moves the
// input's file position, which the copy never uses; its reads are at
// offsets.
class FileCopier {
 public:
  static constexpr std::size_t kBufferBytes = 1 << 20;

  // The input and output handles stay the caller's. Copiers on several
  // threads at once each copy into outputs of their own.
  explicit FileCopier(int in_handle);
  ~FileCopier();
  FileCopier(const FileCopier&) = delete;
  FileCopier& operator=(const FileCopier&) = delete;

  // Moves up to count bytes (at most 1 GiB) from in_offset of the input to
  // the output's file position, which moves past them. Returns the bytes
  // moved, or 0 with the reason in stop (and the error number in error for
  // a read error).
  int64_t Copy(int64_t in_offset, int out_handle, int64_t count, CopyStop& stop, int16_t& error);

  // False once the copier uses its buffer.
  bool KernelCopies() const { return kernel_; }

 private:
  // The host's own copy; `error` is the read error's number where it
  // stops for one (the object calls' copies).
  int64_t CopyByKernel(int64_t in_offset, int out_handle, std::size_t count, CopyStop& stop,
                       int16_t& error, bool& retry_by_buffer);
  int64_t CopyByBuffer(int64_t in_offset, int out_handle, std::size_t count, CopyStop& stop,
                       int16_t& error);
  void ReserveOutput(int out_handle, std::size_t count);
  static void ReleaseReserve(int out_handle);

  // A run of the input's bytes, [begin, end), that is all data or all hole.
  struct Extent {
    int64_t begin = 0;
    int64_t end = 0;
    bool hole = false;
  };
  // The run that holds the input's byte at `in_offset`; all data (to the
  // end of any file) where the host finds no holes.
  Extent ExtentAt(int64_t in_offset);
  // Moves the output's size and file position `count` bytes on without
  // writing them, leaving a hole; false when the output cannot have one
  // (a device) or cannot grow so far, the bytes then to be written.
  static bool LeaveHole(int out_handle, int64_t count);

  int in_;
  bool kernel_;
  bool first_call_ = true;
  int reserve_slot_ = -1;  // where an ending finds the blocks it reserved
  bool reserves_ = true;
  bool finds_holes_;
  bool buffers_misaligned_ = false;  // misaligned copies go through the buffer
  Extent extent_;                    // the run found last
  std::unique_ptr<AlignedBuffer> buffer_;
};

}  // namespace vorn
