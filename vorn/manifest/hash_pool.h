// Hashes of byte ranges of files, made on threads of their own while the
// run's thread copies: each job is one digest over its segments in order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vorn/manifest/piece_sink.h"
#include "vorn/manifest/sha256.h"

namespace vorn {

// Bytes of one file: the file at a host path, opened by the thread, or the
// file open on a handle, which the thread reads through a handle of its
// own (the caller keeps the original open until the pool is done).
struct HashSegment {
  std::string path;
  int handle = 0;
  int64_t offset = 0;
  int64_t length = 0;
};

struct HashJob {
  // A digest already begun on bytes from elsewhere, which the segments
  // continue; freed once the job is done.
  std::unique_ptr<Sha256> begun;
  std::vector<HashSegment> segments;
  bool end_mark = false;  // the digest takes an end mark after them
  // Given the same bytes in order, end mark included, and told their end;
  // the caller's, kept until the pool is done.
  PieceByteSink* sink = nullptr;
  // False when only the sink wants the bytes: no digest is made.
  bool digest = true;
};

struct HashResult {
  Sha256Digest digest{};
  int16_t error = 0;         // a file that could not be opened or read
  bool ended_early = false;  // a file held fewer bytes than its segment
};

// How far a pool is: the bytes hashed of the bytes its jobs hold, and the
// first job still being hashed with the segment it reads.
struct HashProgress {
  static constexpr std::size_t kNoJob = static_cast<std::size_t>(-1);
  int64_t hashed = 0;
  int64_t total = 0;
  std::size_t job = kNoJob;  // none is being hashed
  std::size_t segment = 0;
};

class HashPool {
 public:
  // The threads start with the first job; `threads` at most.
  explicit HashPool(int threads);
  HashPool(const HashPool&) = delete;
  HashPool& operator=(const HashPool&) = delete;
  // Waits for the threads to end.
  ~HashPool();

  // Queues a job; its number for Result.
  std::size_t Add(HashJob job);
  // Waits until every job queued is done, calling `poll` at least every
  // interval meanwhile (it may end the run). A job that the heap could not
  // hold ends the run with runtime error 203.
  void WaitAll(const std::function<void()>& poll);
  // The same for the jobs listed only; the others may still be hashed.
  void WaitFor(const std::vector<std::size_t>& jobs, const std::function<void()>& poll);
  const HashResult& Result(std::size_t job) const { return results_[job]; }
  // How far the jobs are; safe while the threads work.
  HashProgress Progress();

  // The threads a pool on this machine is given: one per core beside the
  // run's own, a few at most, or nearly every core when the pool's jobs
  // feed sinks that do more than hash (`feeding`).
  static int ThreadsToUse(bool feeding = false);

 private:
  void Work();
  // Waits until `done` (asked under the lock) holds, or a thread's heap
  // failed, polling meanwhile.
  void WaitUntil(const std::function<bool()>& done, const std::function<void()>& poll);
  HashResult Hash(HashJob& job, std::size_t number, std::vector<uint8_t>& buffer);

  int most_threads_;
  std::vector<std::thread> workers_;
  int idle_ = 0;  // threads waiting for a job
  bool stopping_ = false;
  std::atomic<bool> heap_failed_{false};  // a thread's allocation failed
  std::size_t done_ = 0;
  std::deque<HashJob> jobs_;
  std::deque<HashResult> results_;
  // Each job's state (queued, being hashed, done) and the segment it reads.
  enum class JobState : uint8_t { kQueued, kHashing, kDone };
  std::deque<JobState> states_;
  std::deque<std::size_t> segments_at_;
  int64_t total_ = 0;  // the bytes of every job queued
  std::atomic<int64_t> hashed_{0};
  std::size_t next_ = 0;  // the first job no thread has taken
  std::mutex lock_;
  std::condition_variable queued_;
  std::condition_variable finished_;
};

// One digest of a file's first bytes, made on a thread of its own while
// the run's thread is still writing them: it reads only as far as the writer
// has said the bytes are written, so it is the digest of the very bytes the
// file holds, ready soon after the last of them is written.
class TrailingHash {
 public:
  // Reads the file open on `handle` through a handle of its own; the caller
  // keeps the original open until Finish has returned.
  explicit TrailingHash(int handle);
  TrailingHash(const TrailingHash&) = delete;
  TrailingHash& operator=(const TrailingHash&) = delete;
  // Waits for the thread to end.
  ~TrailingHash();

  // The file's first `end` bytes are written (`end` never goes back).
  void Reached(int64_t end);
  // The digest of the bytes reached, once the thread has hashed them all,
  // calling `poll` at least every interval meanwhile (it may end the run).
  // A hash that the heap could not hold ends the run with runtime error 203.
  HashResult Finish(const std::function<void()>& poll);
  // The bytes hashed so far; safe while the thread works.
  int64_t Hashed() const { return hashed_so_far_.load(); }

 private:
  void Work();
  // Hashes the bytes from hashed_ to `end`; false when they could not all
  // be read (result_ says why).
  bool HashUpTo(int own, int64_t end, std::vector<uint8_t>& buffer);

  int handle_;
  std::mutex lock_;
  std::condition_variable moved_;  // reached_ or finishing_ changed, or the thread ended
  int64_t reached_ = 0;
  int64_t hashed_ = 0;                     // the thread's, outside the lock
  std::atomic<int64_t> hashed_so_far_{0};  // hashed_, for Hashed
  bool finishing_ = false;
  bool done_ = false;
  bool heap_failed_ = false;  // the thread's allocation failed
  Sha256 hash_;
  HashResult result_;
  std::thread worker_;
};

// The end mark, as a piece ends with it.
constexpr uint8_t kManifestEndMark = 26;

}  // namespace vorn
