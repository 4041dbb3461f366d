// The recovery slices as they are summed: each slice lives in a file of
// its own (page cache, not the heap), and each chunk of an input slice is
// multiplied into every one of them, region by region.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vorn {

class SliceAccumulator {
 public:
  // The slices are cut into regions of this many bytes; one lock each,
  // spanning every slice, so that no two threads add into one region at
  // once while threads adding elsewhere go on.
  static constexpr std::size_t kRegionBytes = std::size_t{1} << 20;
  // The most bytes one read and write of a slice takes: the buffer each
  // thread holds.
  static constexpr std::size_t kStepBytes = std::size_t{256} << 10;

  // Slice e (from 0) is the bytes of the file open on `files[e]` from
  // `data_offset` on, `slice_size` of them (even), zeros where nothing has
  // been added. A region of other than kRegionBytes (even) is for tests.
  SliceAccumulator(std::vector<int> files, int64_t data_offset, uint64_t slice_size,
                   std::size_t region_bytes = kRegionBytes);
  SliceAccumulator(const SliceAccumulator&) = delete;
  SliceAccumulator& operator=(const SliceAccumulator&) = delete;

  // Adds factors[e] times the words of `bytes` (an even count, from the even
  // offset `at` of the input slice, within the slice) into slice e, for
  // every slice. Safe from several threads at once. A failure is kept
  // (Error, OutOfSpace) and the adds after it are skipped.
  void Add(const uint16_t* factors, uint64_t at, const uint8_t* bytes, std::size_t count);

  // The first read or write error met, or 0.
  int16_t Error() const { return error_.load(); }
  // A write fell short: the disk, a quota or the file size limit.
  bool OutOfSpace() const { return out_of_space_.load(); }
  // The slice whose file failed first (Error or OutOfSpace).
  std::size_t FailedSlice() const { return failed_slice_.load(); }

  std::size_t SliceCount() const { return files_.size(); }
  uint64_t SliceSize() const { return slice_size_; }

  // The factors an input slice with `constant` adds with: constant to the
  // power 0, 1, ..., count - 1.
  static std::vector<uint16_t> FactorsFor(uint16_t constant, std::size_t count);

 private:
  void AddInRegion(const uint16_t* factors, uint64_t at, const uint8_t* bytes, std::size_t count,
                   std::vector<uint8_t>& buffer);
  bool Failed() const { return error_.load() != 0 || out_of_space_.load(); }
  void Fail(std::size_t slice, int16_t error);

  std::vector<int> files_;
  int64_t data_offset_;
  uint64_t slice_size_;
  std::size_t region_bytes_;
  std::unique_ptr<std::mutex[]> locks_;
  std::atomic<int16_t> error_{0};
  std::atomic<bool> out_of_space_{false};
  std::atomic<std::size_t> failed_slice_{0};
  std::mutex fail_lock_;
};

}  // namespace vorn
