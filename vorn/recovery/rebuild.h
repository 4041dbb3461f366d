// The rebuild of lost input slices from the good ones and chosen recovery
// slices, region by region on several threads, memory flat in the slice
// size: every region is read from each source, summed up with the field's
// multiply-add, and written to its place in each output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vorn::recovery {

// An input slice still good: its file, read by path; zeros past its end.
struct GoodSlice {
  std::string path;
  uint32_t place = 0;  // in the set, for its constant
  int64_t length = 0;  // of its file
};

// A recovery slice chosen: its data at `offset` of the file at `path`; with
// no path, zeros (a recovery slice made anew from the input slices alone).
struct ChosenSlice {
  std::string path;
  int64_t offset = 0;
  uint32_t exponent = 0;
};

// A lost input slice, rebuilt into the file open on `handle` from its byte
// `at` on (its first `length` bytes: the slice without its padding).
struct LostSlice {
  int handle = 0;
  uint32_t place = 0;
  int64_t length = 0;
  int64_t at = 0;
};

struct RebuildJob {
  uint64_t slice_size = 0;
  std::vector<GoodSlice> good;
  std::vector<ChosenSlice> chosen;  // one per lost slice, in the solver's order
  std::vector<uint16_t> inverse;    // the solver's, lost x chosen, row by row
  std::vector<LostSlice> lost;
  int threads = 1;
};

// The bytes of a region: a multiple of the page, and as many fit in the
// buffers a thread is given as the lost slices need.
std::size_t RegionBytes(std::size_t lost);

// Runs the rebuild, calling `poll` at least every interval meanwhile on the
// caller's thread (it may end the run: the threads are stopped first). 0,
// or the error number of the first read or write that failed (a source
// shorter than its slice reads as kReadFault).
int16_t Rebuild(const RebuildJob& job, const std::function<void()>& poll);

}  // namespace vorn::recovery
