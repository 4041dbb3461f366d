// Pieces copied at once: the pool of threads that copy, and what an ending
// in the middle of their copies undoes.
#include "vorn/workers/copy_workers.h"

#include <algorithm>
#include <new>

#include "vorn/console/terminal_signals.h"
#include "vorn/fileio/handles.h"
#include "vorn/workers/host_workers.h"

namespace vorn {
namespace {

// One request to the copier: large enough to cost nothing, small enough
// that a poll, or an ending, comes soon after. A multiple of the page, so
// that offsets aligned at a piece's start stay aligned. The copier reserves
// the piece's blocks one request ahead, so a run killed outright (SIGKILL,
// which nothing sees) leaves a piece at most this much space past its
// bytes for each thread that copies.
constexpr int64_t kCopyChunk = int64_t{8} << 20;

// Told to every thread that copies when the run ends in the middle: each
// stops before its next request and makes no other. `requests_running`
// counts the threads inside one, which the ending waits for.
std::atomic<bool> copies_ending{false};
std::atomic<int> requests_running{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// The threads that copy by default at most.
constexpr int kDefaultMostThreads = 8;

// An ending waits this long at most for the requests running to return.
constexpr int kMostEndingWaitMs = 5000;

// Brackets one request of a thread that copies; false (and no request)
// once the run is ending.
bool BeginRequest() {
  requests_running.fetch_add(1);
  if (!copies_ending.load()) return true;
  requests_running.fetch_sub(1);
  return false;
}

void EndRequest() {
  requests_running.fetch_sub(1);
}

struct AheadSlot {
  std::atomic<int32_t> file_num{0};  // 0 for a free slot
  std::atomic<const char*> path{nullptr};
  std::atomic<int> handle{0};
};
AheadSlot ahead_slots[PiecesAhead::kSlots];
std::atomic<int32_t> first_unreported{0};
// The paths, kept on the heap while their slot is in use.
std::string ahead_paths[PiecesAhead::kSlots];

// The piece's range is all in it: one made ahead is made now, with the
// bytes the run's thread writes after them.
void FinishAhead(PieceCopy& piece) {
  if (!piece.finish_ahead || piece.stop != CopyStop::kNone || piece.cancelled.load() ||
      piece.moved.load() != piece.end - piece.start)
    return;
  int16_t error = 0;
  if (HandleFinishAhead(piece.handle, piece.last_bytes.data(), piece.last_bytes.size(), error))
    return;
  if (error != 0) {
    piece.stop = CopyStop::kOutOfSpace;
    piece.error = error;
    return;
  }
  // The input was cut under it: the piece holds what the input still had,
  // as a copy that met the input's end would.
  const int64_t size = HandleSeek(piece.handle, Real(), kOriginEnd, error).Trunc64("CopyRange");
  piece.moved.store(std::max<int64_t>(0, size - piece.header_written));
  piece.stop = CopyStop::kInputEnded;
}

void CopyRangeBytes(PieceCopy& piece, FileCopier& copier, int64_t first_byte, int64_t to,
                    const std::function<void()>& between) {
  int64_t at = piece.start + piece.moved.load();
  // A header cut short by a full disk is written on from where it stopped
  // when the copy goes on.
  const auto header_written = static_cast<std::size_t>(piece.header_written);
  if (at == piece.start && piece.header != nullptr && header_written < piece.header->size()) {
    int16_t error = 0;
    const std::size_t left = piece.header->size() - header_written;
    std::size_t written =
        HandleWriteAll(piece.handle, piece.header->data() + header_written, left, error);
    piece.header_written += static_cast<int64_t>(written);
    if (written != left) {
      piece.stop = CopyStop::kOutOfSpace;
      piece.error = error;
      return;
    }
  }
  std::size_t head_left = at == piece.start ? piece.head_size : 0;
  // Bytes all in hand are written from there: the host's copy of so few
  // would cost more than the write.
  if (head_left > 0 && to - at <= static_cast<int64_t>(head_left)) {
    int16_t error = 0;
    auto count = static_cast<std::size_t>(to - at);
    auto written =
        static_cast<int64_t>(HandleWriteAll(piece.handle, piece.head.data(), count, error));
    piece.moved.store(written);
    if (written < to - at) piece.stop = CopyStop::kOutOfSpace;
    piece.error = error;
    return;
  }
  while (at < to && !piece.cancelled.load()) {
    CopyStop stop = CopyStop::kNone;
    int16_t error = 0;
    int64_t moved =
        copier.Copy(first_byte + at, piece.handle, std::min(to - at, kCopyChunk), stop, error);
    // The input was cut between the reading of the piece's first bytes
    // and their copy: they are the piece's all the same, as a reader block
    // by block would have them.
    if (moved == 0 && stop == CopyStop::kInputEnded && head_left > 0) {
      int16_t write_error = 0;
      moved = static_cast<int64_t>(
          HandleWriteAll(piece.handle, piece.head.data(), head_left, write_error));
      if (moved < static_cast<int64_t>(head_left)) stop = CopyStop::kOutOfSpace;
    }
    head_left = 0;
    if (moved > 0) {
      at += moved;
      piece.moved.store(at - piece.start);
    }
    if (stop != CopyStop::kNone) {
      piece.stop = stop;
      piece.error = error;
      return;
    }
    if (between) between();
  }
}

}  // namespace

void CopyPieceBytes(PieceCopy& piece, FileCopier& copier, int64_t first_byte, int64_t to,
                    const std::function<void()>& between) {
  CopyRangeBytes(piece, copier, first_byte, to, between);
  if (to == piece.end) FinishAhead(piece);
}
CopyWorkers::CopyWorkers(int in_handle, int64_t first_byte, int count)
    : in_(in_handle), first_byte_(first_byte) {
  copies_ending.store(false);
  for (int k = 0; k < count; ++k) {
    std::thread thread = StartJoinableQuietThread([this] { Work(); });
    if (!thread.joinable()) break;
    threads_.push_back(std::move(thread));
  }
}

CopyWorkers::~CopyWorkers() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
  }
  queued_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void CopyWorkers::Add(PieceCopy& piece) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.push_back(&piece);
  }
  queued_.notify_one();
}

bool CopyWorkers::WaitFor(const PieceCopy& piece, std::chrono::milliseconds interval) {
  std::unique_lock<std::mutex> hold(lock_);
  return finished_.wait_for(hold, interval, [&piece] { return piece.done.load(); });
}

// Each request is one between the checks of an ending; the piece's end is
// told under the lock, so that a wait for it cannot miss it.
void CopyWorkers::Work() {
  FileCopier copier(in_);
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    queued_.wait(hold, [this] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) return;
    PieceCopy& piece = *queue_.front();
    queue_.pop_front();
    hold.unlock();
    if (!BeginRequest()) AwaitEnd();
    try {
      CopyPieceBytes(piece, copier, first_byte_, piece.end, [] {
        EndRequest();
        if (!BeginRequest()) AwaitEnd();
      });
    } catch (const std::bad_alloc&) {
      piece.out_of_memory = true;
    }
    EndRequest();
    hold.lock();
    piece.done.store(true);
    finished_.notify_all();
  }
}

void PiecesAhead::SetFirstUnreported(int32_t file_num) {
  first_unreported.store(file_num);
}

int PiecesAhead::Note(int32_t file_num, const std::string& path, int handle) {
  for (int k = 0; k < kSlots; ++k) {
    AheadSlot& slot = ahead_slots[k];
    if (slot.file_num.load() != 0) continue;
    ahead_paths[k] = path;
    slot.path.store(ahead_paths[k].c_str());
    slot.handle.store(handle);
    slot.file_num.store(file_num);
    return k;
  }
  return -1;
}

void PiecesAhead::Forget(int slot) {
  if (slot >= 0) ahead_slots[slot].file_num.store(0);
}

bool PiecesAhead::Removed(int slot, int32_t file_num) {
  return slot >= 0 && ahead_slots[slot].file_num.load() != file_num;
}

void PiecesAhead::Remove(int slot, const std::string& path) {
  RemovePieceNow(path.c_str(), 0);
  Forget(slot);
}

// Threads enough to keep a few copies going at once on a device that
// reads and writes in parallel, fewer on a machine of few cores; one on a
// disk that turns.
int CopyWorkers::DefaultCount(int in_handle) {
  if (OnTurningDisk(in_handle)) return 1;
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores - 1, 1, kDefaultMostThreads);
}

int CopyWorkers::RemoteCount() {
  return kDefaultMostThreads;
}

void AwaitEnd() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// A piece being created ahead when the ending comes from another thread is
// noted before the pieces noted are removed, and none is created after.
void EndCopies() {
  EnterEnding();
  copies_ending.store(true);
  for (int waited = 0; requests_running.load() > 0 && waited < kMostEndingWaitMs; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const int32_t first = first_unreported.load();
  for (AheadSlot& slot : ahead_slots) {
    int32_t file_num = slot.file_num.load();
    if (file_num == 0 || file_num <= first) continue;
    RemovePieceNow(slot.path.load(), slot.handle.load());
    slot.file_num.store(0);
  }
  ReleaseReservedBlocks();
}

}  // namespace vorn
