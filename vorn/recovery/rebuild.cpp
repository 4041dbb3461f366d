// The rebuild of lost input slices from the good ones and chosen recovery
// slices, region by region on several threads.
#include "vorn/recovery/rebuild.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "vorn/fileio/copy.h"
#include "vorn/fileio/handles.h"
#include "vorn/manifest/files.h"
#include "vorn/recovery/gf16.h"

namespace vorn::recovery {
namespace {

// The buffers of one thread: a region of each chosen slice's sum, one read
// and one written, all in about this many bytes.
constexpr std::size_t kThreadBufferBytes = std::size_t{1} << 20;
constexpr std::size_t kLargestRegion = std::size_t{256} << 10;
constexpr auto kPollInterval = std::chrono::milliseconds(50);

struct Shared {
  Shared(const RebuildJob& j, std::size_t r) : job(j), region(r) {}
  const RebuildJob& job;
  std::size_t region;
  uint64_t regions = 0;
  std::atomic<uint64_t> next{0};
  std::atomic<int16_t> error{0};
  std::mutex write_lock;  // a write is a seek and a write on the handle
  std::mutex lock;
  std::condition_variable ended;
  int running = 0;
};

void Fail(Shared& shared, int16_t error) {
  int16_t none = 0;
  shared.error.compare_exchange_strong(none, error);
}

// Reads `count` bytes from `offset` of the file at `path` (held open on
// `handle`, opened at the first read), zeros past `length`; false on a
// failure, recorded.
bool ReadRegion(Shared& shared, const std::string& path, int& handle, int64_t offset,
                int64_t length, uint8_t* to, std::size_t count) {
  std::size_t have =
      offset >= length ? 0 : static_cast<std::size_t>(std::min<int64_t>(length - offset, count));
  std::memset(to + have, 0, count - have);
  if (have == 0) return true;
  int16_t error = 0;
  if (handle == 0) handle = OpenExactForReading(path, error);
  if (handle == 0) {
    Fail(shared, error != 0 ? error : kReadFault);
    return false;
  }
  std::size_t got = HandleReadAt(handle, offset, to, have, error);
  if (error == 0 && got != have) error = kReadFault;
  if (error != 0) {
    Fail(shared, error);
    return false;
  }
  return true;
}

bool WriteRegion(Shared& shared, int handle, int64_t offset, const uint8_t* from,
                 std::size_t count) {
  std::lock_guard<std::mutex> hold(shared.write_lock);
  int16_t error = 0;
  HandleSeek(handle, Real(offset), kOriginStart, error);
  if (error == 0 && HandleWriteAll(handle, from, count, error) != count && error == 0)
    error = kWriteFault;
  if (error != 0) Fail(shared, error);
  return error == 0;
}

void Work(Shared& shared) {
  const RebuildJob& job = shared.job;
  std::size_t k = job.lost.size();
  std::vector<uint8_t> sums(k * shared.region);
  std::vector<uint8_t> read(shared.region);
  std::vector<uint8_t> out(shared.region);
  // Each file is opened by the first region that reads it, and kept open.
  std::vector<int> good_handles(job.good.size(), 0);
  std::vector<int> chosen_handles(job.chosen.size(), 0);
  std::vector<uint16_t> constants;
  for (const GoodSlice& good : job.good) constants.push_back(gf16::InputConstant(good.place));
  for (;;) {
    uint64_t index = shared.next.fetch_add(1);
    if (index >= shared.regions || shared.error.load() != 0) break;
    int64_t offset = static_cast<int64_t>(index * shared.region);
    std::size_t count = static_cast<std::size_t>(
        std::min<uint64_t>(shared.region, job.slice_size - static_cast<uint64_t>(offset)));
    bool good = true;
    for (std::size_t r = 0; r < k && good; ++r) {
      const ChosenSlice& chosen = job.chosen[r];
      int64_t end = chosen.path.empty() ? 0 : chosen.offset + static_cast<int64_t>(job.slice_size);
      good = ReadRegion(shared, chosen.path, chosen_handles[r], chosen.offset + offset, end,
                        &sums[r * shared.region], count);
    }
    // What the good slices add to each chosen recovery slice is taken off
    // again (adding is subtracting), leaving the lost slices' part.
    for (std::size_t g = 0; g < job.good.size() && good; ++g) {
      const GoodSlice& slice = job.good[g];
      if (offset >= slice.length) continue;
      good =
          ReadRegion(shared, slice.path, good_handles[g], offset, slice.length, read.data(), count);
      for (std::size_t r = 0; r < k && good; ++r)
        gf16::MultiplyAdd(gf16::Power(constants[g], job.chosen[r].exponent), read.data(),
                          &sums[r * shared.region], count);
    }
    for (std::size_t c = 0; c < k && good; ++c) {
      const LostSlice& lost = job.lost[c];
      if (offset >= lost.length) continue;
      std::memset(out.data(), 0, count);
      for (std::size_t r = 0; r < k; ++r)
        gf16::MultiplyAdd(job.inverse[c * k + r], &sums[r * shared.region], out.data(), count);
      std::size_t keep = static_cast<std::size_t>(std::min<int64_t>(lost.length - offset, count));
      good = WriteRegion(shared, lost.handle, lost.at + offset, out.data(), keep);
    }
    if (!good) break;
  }
  int16_t ignored = 0;
  for (int handle : good_handles)
    if (handle != 0) HandleClose(handle, ignored);
  for (int handle : chosen_handles)
    if (handle != 0) HandleClose(handle, ignored);
  std::lock_guard<std::mutex> hold(shared.lock);
  --shared.running;
  shared.ended.notify_all();
}

}  // namespace

std::size_t RegionBytes(std::size_t lost) {
  std::size_t region = kThreadBufferBytes / (lost + 2) / kPageBytes * kPageBytes;
  return std::clamp(region, kPageBytes, kLargestRegion);
}

int16_t Rebuild(const RebuildJob& job, const std::function<void()>& poll) {
  if (job.lost.empty() || job.slice_size == 0) return 0;
  Shared shared(job, RegionBytes(job.lost.size()));
  shared.regions = (job.slice_size + shared.region - 1) / shared.region;
  int threads = static_cast<int>(
      std::clamp<uint64_t>(static_cast<uint64_t>(std::max(job.threads, 1)), 1, shared.regions));
  std::vector<std::thread> workers;
  shared.running = threads;
  for (int t = 0; t < threads; ++t) workers.emplace_back([&shared] { Work(shared); });
  std::unique_lock<std::mutex> hold(shared.lock);
  while (shared.running > 0) {
    shared.ended.wait_for(hold, kPollInterval);
    hold.unlock();
    poll();
    hold.lock();
  }
  hold.unlock();
  for (std::thread& worker : workers) worker.join();
  return shared.error.load();
}

}  // namespace vorn::recovery
