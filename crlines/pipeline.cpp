// The two halves of crlines' copy, overlapped: the next block is read and converted while a
// second thread writes the last one.
#include "crlines/pipeline.h"

#include <atomic>
#include <system_error>
#include <utility>

namespace crlines {
namespace {

std::atomic<int> writers_starting{0};

}  // namespace

BlockPipeline::BlockPipeline(WriteAll write_all) : write_all_(std::move(write_all)) {
  ++writers_starting;
  try {
    writer_ = std::thread(&BlockPipeline::WriteBlocks, this);
  } catch (const std::system_error&) {
    // No thread (a process limit, say): Send writes each block itself.
  }
  --writers_starting;
}

bool BlockPipeline::Starting() {
  return writers_starting.load() > 0;
}

BlockPipeline::~BlockPipeline() {
  Finish();
}

char* BlockPipeline::NextBlock() {
  std::unique_lock<std::mutex> hold(lock_);
  written_.wait(hold, [this] { return waiting_ < kBlocks; });
  return blocks_[next_fill_];
}

void BlockPipeline::Send(size_t size) {
  if (size == 0) return;
  std::unique_lock<std::mutex> hold(lock_);
  const size_t slot = next_fill_;
  sizes_[slot] = size;
  next_fill_ = (next_fill_ + 1) % kBlocks;
  ++waiting_;
  if (writer_.joinable()) {
    sent_.notify_one();
    return;
  }
  hold.unlock();
  WriteOne(slot);
}

int BlockPipeline::Drain() {
  std::unique_lock<std::mutex> hold(lock_);
  written_.wait(hold, [this] { return waiting_ == 0; });
  return error_;
}

int BlockPipeline::Error() {
  std::lock_guard<std::mutex> hold(lock_);
  return error_;
}

int BlockPipeline::Finish() {
  const int error = Drain();
  if (writer_.joinable()) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      ending_ = true;
    }
    sent_.notify_one();
    writer_.join();
  }
  return error;
}

// The writing thread: writes each block as soon as it is sent, until it is told to end with
// nothing left to write.
void BlockPipeline::WriteBlocks() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    sent_.wait(hold, [this] { return waiting_ > 0 || ending_; });
    if (waiting_ == 0) return;
    const size_t slot = next_write_;
    hold.unlock();
    WriteOne(slot);
    hold.lock();
  }
}

// Writes one sent block, unless a write has failed before: once the output is gone, its later
// blocks are only given back.
void BlockPipeline::WriteOne(size_t slot) {
  int error;
  {
    std::lock_guard<std::mutex> hold(lock_);
    error = error_;
  }
  if (error == 0) error = write_all_(blocks_[slot], sizes_[slot]);
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (error_ == 0) error_ = error;
    next_write_ = (next_write_ + 1) % kBlocks;
    --waiting_;
  }
  written_.notify_all();
}

}  // namespace crlines
