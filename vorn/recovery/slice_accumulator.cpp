// The recovery slices as they are summed: each slice lives in a file of
// its own (page cache, not the heap), and each chunk of an input slice is
// multiplied into every one of them, region by region.
#include "vorn/recovery/slice_accumulator.h"

#include <algorithm>
#include <cstring>

#include "vorn/fileio/copy.h"
#include "vorn/fileio/handles.h"
#include "vorn/recovery/gf16.h"

namespace vorn {

SliceAccumulator::SliceAccumulator(std::vector<int> files, int64_t data_offset, uint64_t slice_size,
                                   std::size_t region_bytes)
    : files_(std::move(files)),
      data_offset_(data_offset),
      slice_size_(slice_size),
      region_bytes_(std::max<std::size_t>(region_bytes & ~std::size_t{1}, 2)),
      locks_(new std::mutex[slice_size / region_bytes_ + 1]) {}

std::vector<uint16_t> SliceAccumulator::FactorsFor(uint16_t constant, std::size_t count) {
  std::vector<uint16_t> factors(count);
  uint16_t power = 1;
  for (std::size_t e = 0; e < count; ++e) {
    factors[e] = power;
    power = gf16::Multiply(power, constant);
  }
  return factors;
}

void SliceAccumulator::Fail(std::size_t slice, int16_t error) {
  std::unique_lock<std::mutex> hold(fail_lock_);
  if (Failed()) return;
  failed_slice_.store(slice);
  if (error != 0) {
    error_.store(error);
  } else {
    out_of_space_.store(true);
  }
}

void SliceAccumulator::Add(const uint16_t* factors, uint64_t at, const uint8_t* bytes,
                           std::size_t count) {
  // Each thread keeps one buffer for every add it makes.
  thread_local std::vector<uint8_t> buffer;
  if (buffer.size() < kStepBytes) buffer.resize(kStepBytes);
  while (count > 0 && !Failed()) {
    std::size_t room = region_bytes_ - static_cast<std::size_t>(at % region_bytes_);
    std::size_t step = std::min({count, room, kStepBytes});
    AddInRegion(factors, at, bytes, step, buffer);
    at += step;
    bytes += step;
    count -= step;
  }
}

void SliceAccumulator::AddInRegion(const uint16_t* factors, uint64_t at, const uint8_t* bytes,
                                   std::size_t count, std::vector<uint8_t>& buffer) {
  std::unique_lock<std::mutex> hold(locks_[at / region_bytes_]);
  const int64_t offset = data_offset_ + static_cast<int64_t>(at);
  for (std::size_t e = 0; e < files_.size(); ++e) {
    if (factors[e] == 0) continue;
    int16_t error = 0;
    std::size_t got = HandleReadAt(files_[e], offset, buffer.data(), count, error);
    if (error != 0) return Fail(e, error);
    // Past the file's end the slice holds zeros not yet written.
    std::memset(buffer.data() + got, 0, count - got);
    gf16::MultiplyAdd(factors[e], bytes, buffer.data(), count);
    std::size_t put = HandleWriteAt(files_[e], offset, buffer.data(), count, error);
    if (error != 0 || put != count) return Fail(e, error);
  }
}

}  // namespace vorn
