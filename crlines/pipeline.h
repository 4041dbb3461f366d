// The two halves of crlines' copy, overlapped: the next block is read and converted while a
// second thread writes the last one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

namespace crlines {

// A ring of page-aligned blocks between the reading side (the caller) and a writing thread. The
// blocks are written in the order they were sent. Writing a new file costs the system more than
// reading and converting the same bytes, so with the two on different processors the copy takes
// about as long as writing alone. Where no thread can be started, each block is written as it
// is sent.
class BlockPipeline {
 public:
  static constexpr size_t kPageSize = 4096;
  static constexpr size_t kBlockSize = 128 * 1024;
  static constexpr size_t kBlocks = 8;

  // Writes all of a block, returning 0 or the error that stopped it.
  using WriteAll = std::function<int(const char* data, size_t size)>;

  explicit BlockPipeline(WriteAll write_all);
  BlockPipeline(const BlockPipeline&) = delete;
  BlockPipeline& operator=(const BlockPipeline&) = delete;
  ~BlockPipeline();  // Finishes, as Finish does.

  // True while a pipeline's writing thread is being started, on any thread.
  static bool Starting();

  // The block to fill next, kBlockSize bytes; waits until the writer has given one back. The
  // same block is returned until it is sent.
  char* NextBlock();
  // Sends the first size bytes of the block that NextBlock returned to be written. A block of
  // no bytes is not sent: it stays the next one to fill.
  void Send(size_t size);
  // Waits until every block sent has been written. Returns the error of the first failed write,
  // or 0. After a failed write no block is written any more.
  int Drain();
  // The error of the first failed write seen so far, or 0, without waiting.
  int Error();
  // Drains the ring and ends the writing thread. Returns what Drain returns.
  int Finish();

 private:
  void WriteBlocks();
  void WriteOne(size_t slot);

  WriteAll write_all_;
  alignas(kPageSize) char blocks_[kBlocks][kBlockSize];
  size_t sizes_[kBlocks] = {};
  std::mutex lock_;
  std::condition_variable sent_;     // A block was sent, or the writer is told to end.
  std::condition_variable written_;  // A block was written (or dropped after a failure).
  size_t next_fill_ = 0;             // The slot NextBlock gives: the oldest free one.
  size_t next_write_ = 0;            // The oldest slot sent and not yet written.
  size_t waiting_ = 0;               // Slots sent and not yet written.
  bool ending_ = false;
  int error_ = 0;
  std::thread writer_;
};

}  // namespace crlines
