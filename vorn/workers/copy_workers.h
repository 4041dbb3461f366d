// Pieces copied at once: a pool of threads, each moving the bytes of one
// piece at a time into that piece's own file, while the run's thread
// creates the pieces, reports them and reads the keys, all in their order.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "vorn/fileio/copy.h"

namespace vorn {

// One piece's copy: what the run's thread gives it, what the copy gives
// back.
struct PieceCopy {
  int32_t file_num = 0;
  std::string name;  // as the screen shows it
  int handle = 0;
  bool not_matched = false;
  int64_t start = 0;  // the range's bytes [start, end)
  int64_t end = 0;
  const std::string* header = nullptr;  // written first; none when empty
  // The piece's first bytes, read before it was created: they are the
  // piece's copy when they are all of it, or should the input be cut
  // before the copy reaches them.
  std::array<uint8_t, kPageBytes> head{};
  std::size_t head_size = 0;
  std::span<const uint8_t> Head() const { return {head.data(), head_size}; }

  // Where the copy has come to: the range's bytes in the piece, and the
  // header's. `moved` may be read while the copy runs.
  std::atomic<int64_t> moved{0};
  int64_t header_written = 0;
  // Why the copy stopped before `end`; kNone for a whole piece.
  CopyStop stop = CopyStop::kNone;
  int16_t error = 0;
  bool out_of_memory = false;
  std::atomic<bool> done{false};
  std::atomic<bool> cancelled{false};  // no longer wanted: stop soon
  int ahead_slot = -1;                 // where PiecesAhead notes it
  // A piece in an object store, copied on a thread that copies: made by
  // the copy once every byte of its range is moved (HandleFinishAhead),
  // with the bytes the run's thread writes after them (its end mark, or
  // none), so that pieces are made at once; that thread then writes those
  // bytes and keeps it.
  bool finish_ahead = false;
  std::span<const uint8_t> last_bytes;
};

// Moves the piece's bytes up to the range's byte `to` (its header first),
// from where its copy has come to; stops at a refusal, as the copy records.
// Where that is the range's end and the piece is made ahead, it is made
// then; a refusal of that is a stop too.
// A copy that stopped may be called again to go on from there, neither
// repeating nor skipping a byte. `between` is called after each request.
void CopyPieceBytes(PieceCopy& piece, FileCopier& copier, int64_t first_byte, int64_t to,
                    const std::function<void()>& between);

// The threads that copy. Each has its own copier of the input; pieces are
// taken in the order they are added.
class CopyWorkers {
 public:
  // `count` threads, fewer when the host gives fewer (Count() says).
  CopyWorkers(int in_handle, int64_t first_byte, int count);
  CopyWorkers(const CopyWorkers&) = delete;
  CopyWorkers& operator=(const CopyWorkers&) = delete;
  // Waits for the pieces added to be copied and the threads to end.
  ~CopyWorkers();

  int Count() const { return static_cast<int>(threads_.size()); }

  // The piece stays the caller's, and alive, until it is done.
  void Add(PieceCopy& piece);
  // Waits until the piece is done, at most `interval`; true when it is.
  bool WaitFor(const PieceCopy& piece, std::chrono::milliseconds interval);

  // The number of threads that copy best where `in_handle`'s file is read.
  static int DefaultCount(int in_handle);
  // As many as for pieces in an object store, whose copies wait on the
  // network rather than on the processor or the disk.
  static int RemoteCount();

 private:
  void Work();

  int in_;
  int64_t first_byte_;
  std::vector<std::thread> threads_;
  std::mutex lock_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<PieceCopy*> queue_;
  bool closing_ = false;
};

// What an ending in the middle of the copy must undo. A piece created while
// an earlier one is still unreported is noted here until it is reported:
// should the run end first, it is removed, as a copy one piece at a time
// would never have made it. Noted with the ending signals held, so that no
// ending falls between its creation and its note.
class PiecesAhead {
 public:
  // The earliest piece not yet reported; those after it are removed.
  static void SetFirstUnreported(int32_t file_num);
  // Notes the piece at the host path; its slot, or -1 when every slot is
  // taken (the caller then waits for the pieces before it).
  static int Note(int32_t file_num, const std::string& path, int handle);
  static void Forget(int slot);
  // True once an ending has removed the piece noted in the slot; false for
  // a piece never noted (slot -1), which an ending leaves.
  static bool Removed(int slot, int32_t file_num);
  // Removes the piece noted in the slot, or at the host path when it has
  // none; its handle closed first.
  static void Remove(int slot, const std::string& path);
  // The most pieces noted at once.
  static constexpr int kSlots = 64;
};

// The run's exit cleanup while pieces are copied: the threads are stopped
// between two requests, the pieces ahead removed and every reservation
// given back. Safe in a signal handler.
void EndCopies();

// Never returns: the thread waits for the process to end. The run's thread
// waits so when it comes to a piece that an ending on another thread (the
// console's control handler) has removed while it went on.
[[noreturn]] void AwaitEnd();

}  // namespace vorn
