// Hashes of byte ranges of files, made on threads of their own while the
// run's thread copies: each job is one digest over its segments in order.
#include "vorn/manifest/hash_pool.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

#include "vorn/base/way_out.h"
#include "vorn/console/terminal_signals.h"
#include "vorn/fileio/copy.h"
#include "vorn/fileio/handles.h"
#include "vorn/manifest/files.h"

namespace vorn {
namespace {

// Each thread reads this much at a time: large enough that a read costs
// nothing beside the hash, small enough to stay in the processor's cache.
constexpr std::size_t kHashChunk = std::size_t{256} << 10;
constexpr int kMostThreads = 6;
constexpr int kMostFeedingThreads = 16;
constexpr auto kPollInterval = std::chrono::milliseconds(50);

// Hashes one segment's bytes into `hash`; false when they could not all be
// read.
bool HashSegmentInto(const HashSegment& segment, Sha256* hash, PieceByteSink* sink,
                     std::vector<uint8_t>& buffer, HashResult& result,
                     std::atomic<int64_t>& hashed) {
  int16_t error = 0;
  int handle = segment.path.empty() ? HandleForThread(segment.handle, error)
                                    : OpenExactForReading(segment.path, error);
  if (handle == 0) {
    result.error = error;
    return false;
  }
  int64_t done = 0;
  while (done < segment.length) {
    std::size_t want = static_cast<std::size_t>(
        std::min<int64_t>(segment.length - done, static_cast<int64_t>(buffer.size())));
    std::size_t got = HandleReadAt(handle, segment.offset + done, buffer.data(), want, error);
    if (error != 0) result.error = error;
    if (got == 0) break;
    if (hash != nullptr) hash->Update(buffer.data(), got);
    if (sink != nullptr) sink->Take(buffer.data(), got);
    done += static_cast<int64_t>(got);
    hashed += static_cast<int64_t>(got);
  }
  int16_t ignored = 0;
  HandleClose(handle, ignored);
  if (done < segment.length && result.error == 0) result.ended_early = true;
  return done == segment.length;
}

}  // namespace

HashPool::HashPool(int threads) : most_threads_(std::max(threads, 1)) {}

// The threads are joined, not only told: a process that ends while one of
// them is still on its way out may fault (as under Windows).
HashPool::~HashPool() {
  {
    std::unique_lock<std::mutex> hold(lock_);
    stopping_ = true;
    queued_.notify_all();
  }
  for (std::thread& worker : workers_) worker.join();
}

int HashPool::ThreadsToUse(bool feeding) {
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores - 1, 1, feeding ? kMostFeedingThreads : kMostThreads);
}

std::size_t HashPool::Add(HashJob job) {
  std::unique_lock<std::mutex> hold(lock_);
  for (const HashSegment& segment : job.segments) total_ += segment.length;
  jobs_.push_back(std::move(job));
  results_.emplace_back();
  states_.push_back(JobState::kQueued);
  segments_at_.push_back(0);
  std::size_t number = jobs_.size() - 1;
  // A thread is started for the job only when none waits for one.
  if (idle_ == 0 && static_cast<int>(workers_.size()) < most_threads_) {
    std::thread worker = StartJoinableQuietThread([this] { Work(); });
    if (worker.joinable()) workers_.push_back(std::move(worker));
  }
  if (workers_.empty()) {
    // No thread could start: the job is hashed here and now.
    states_[number] = JobState::kHashing;
    hold.unlock();
    std::vector<uint8_t> buffer(kHashChunk);
    HashResult result = Hash(jobs_[number], number, buffer);
    hold.lock();
    results_[number] = result;
    states_[number] = JobState::kDone;
    ++next_;
    ++done_;
    return number;
  }
  queued_.notify_one();
  return number;
}

void HashPool::WaitAll(const std::function<void()>& poll) {
  WaitUntil([this] { return done_ == jobs_.size(); }, poll);
}

void HashPool::WaitFor(const std::vector<std::size_t>& jobs, const std::function<void()>& poll) {
  WaitUntil(
      [&] {
        for (std::size_t job : jobs)
          if (states_[job] != JobState::kDone) return false;
        return true;
      },
      poll);
}

void HashPool::WaitUntil(const std::function<bool()>& done, const std::function<void()>& poll) {
  std::unique_lock<std::mutex> hold(lock_);
  while (!done() && !heap_failed_) {
    finished_.wait_for(hold, kPollInterval);
    hold.unlock();
    poll();
    hold.lock();
  }
  hold.unlock();
  // A hash the heap could not hold ends the run as the run's own allocation
  // would: its result is no verdict on the bytes.
  if (heap_failed_) HeapOverflow();
}

HashProgress HashPool::Progress() {
  HashProgress progress;
  progress.hashed = hashed_.load();
  std::unique_lock<std::mutex> hold(lock_);
  progress.total = total_;
  for (std::size_t k = 0; k < states_.size(); ++k) {
    if (states_[k] != JobState::kHashing) continue;
    progress.job = k;
    progress.segment = segments_at_[k];
    break;
  }
  return progress;
}

HashResult HashPool::Hash(HashJob& job, std::size_t number, std::vector<uint8_t>& buffer) {
  HashResult result;
  std::unique_ptr<Sha256> begun = std::move(job.begun);
  Sha256 fresh;
  Sha256& hash = begun ? *begun : fresh;
  Sha256* digest = job.digest ? &hash : nullptr;
  for (std::size_t k = 0; k < job.segments.size(); ++k) {
    {
      std::unique_lock<std::mutex> hold(lock_);
      segments_at_[number] = k;
    }
    if (!HashSegmentInto(job.segments[k], digest, job.sink, buffer, result, hashed_)) return result;
  }
  if (job.end_mark) {
    hash.Update(&kManifestEndMark, 1);
    if (job.sink != nullptr) job.sink->Take(&kManifestEndMark, 1);
  }
  if (job.sink != nullptr) job.sink->End();
  if (job.digest) result.digest = hash.Finish();
  return result;
}

void HashPool::Work() {
  std::vector<uint8_t> buffer;
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    ++idle_;
    queued_.wait(hold, [this] { return stopping_ || next_ < jobs_.size(); });
    --idle_;
    if (next_ >= jobs_.size()) break;
    std::size_t number = next_++;
    HashJob& job = jobs_[number];
    states_[number] = JobState::kHashing;
    hold.unlock();
    HashResult result;
    try {
      if (buffer.empty()) buffer.resize(kHashChunk);
      result = Hash(job, number, buffer);
    } catch (const std::bad_alloc&) {
      heap_failed_ = true;
    }
    hold.lock();
    results_[number] = result;
    states_[number] = JobState::kDone;
    ++done_;
    finished_.notify_all();
  }
}

TrailingHash::TrailingHash(int handle) : handle_(handle) {
  worker_ = StartJoinableQuietThread([this] { Work(); });
}

TrailingHash::~TrailingHash() {
  {
    std::unique_lock<std::mutex> hold(lock_);
    finishing_ = true;
    moved_.notify_all();
  }
  if (worker_.joinable()) worker_.join();
}

void TrailingHash::Reached(int64_t end) {
  std::unique_lock<std::mutex> hold(lock_);
  reached_ = end;
  moved_.notify_all();
}

HashResult TrailingHash::Finish(const std::function<void()>& poll) {
  std::unique_lock<std::mutex> hold(lock_);
  finishing_ = true;
  moved_.notify_all();
  if (!worker_.joinable()) {
    // No thread could start: the bytes are hashed here and now.
    hold.unlock();
    Work();
    hold.lock();
  }
  while (!done_) {
    moved_.wait_for(hold, kPollInterval);
    hold.unlock();
    poll();
    hold.lock();
  }
  // A hash the heap could not hold ends the run as the run's own
  // allocation would: its result is no verdict on the bytes.
  if (heap_failed_) HeapOverflow();
  return result_;
}

bool TrailingHash::HashUpTo(int own, int64_t end, std::vector<uint8_t>& buffer) {
  while (hashed_ < end) {
    std::size_t want = static_cast<std::size_t>(
        std::min<int64_t>(end - hashed_, static_cast<int64_t>(buffer.size())));
    int16_t error = 0;
    std::size_t got = HandleReadAt(own, hashed_, buffer.data(), want, error);
    if (error != 0 || got == 0) {
      result_.error = error;
      result_.ended_early = error == 0;
      return false;
    }
    hash_.Update(buffer.data(), got);
    hashed_ += static_cast<int64_t>(got);
    hashed_so_far_.store(hashed_);
  }
  return true;
}

void TrailingHash::Work() {
  int16_t error = 0;
  int own = HandleForThread(handle_, error);
  bool whole = own != 0;
  if (!whole) result_.error = error;
  try {
    std::vector<uint8_t> buffer(kHashChunk);
    std::unique_lock<std::mutex> hold(lock_);
    while (whole) {
      moved_.wait(hold, [this] { return finishing_ || reached_ > hashed_; });
      int64_t end = reached_;
      bool last = finishing_;
      hold.unlock();
      whole = HashUpTo(own, end, buffer);
      hold.lock();
      if (last && whole && hashed_ == reached_) break;
    }
  } catch (const std::bad_alloc&) {
    heap_failed_ = true;
    whole = false;
  }
  if (whole) result_.digest = hash_.Finish();
  if (own != 0) HandleClose(own, error);
  std::unique_lock<std::mutex> hold(lock_);
  done_ = true;
  moved_.notify_all();
}

}  // namespace vorn
