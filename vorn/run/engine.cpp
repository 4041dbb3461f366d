// The copy of the range into pieces: each piece's end decided from the few
// blocks the rules look at, its bytes moved by the host's copy.
#include "vorn/run/engine.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "vorn/console/frame.h"
#include "vorn/console/terminal_signals.h"
#include "vorn/fileio/copy.h"
#include "vorn/fileio/errors.h"
#include "vorn/run/break_plan.h"
#include "vorn/run/header.h"
#include "vorn/run/writer.h"

namespace vorn {
namespace {

using Clock = std::chrono::steady_clock;

// The keyboard is asked no more often than this while bytes move.
constexpr auto kPollInterval = std::chrono::milliseconds(50);
// One request to the copier: large enough to cost nothing, small enough
// that a poll comes soon after the interval has passed. A multiple of the
// page, so that offsets aligned at a piece's start stay aligned. The copier
// reserves the piece's blocks one request ahead, so a run killed outright
// (SIGKILL, which nothing sees) leaves a piece at most this much space past
// its bytes. Reserving nothing would cost a tenth more time.
constexpr int64_t kCopyChunk = int64_t{8} << 20;
// The bytes of a piece read before it is created: one page.
constexpr std::size_t kHeadBytes = kPageBytes;

// The input's bytes at their places in the range. A failed read is kept to
// be reported once the pieces before it are written; the bytes before the
// failing block still count, as a block-by-block reader would have read them.
class InputSource : public RangeSource {
 public:
  InputSource(int handle, int64_t first_byte) : handle_(handle), first_byte_(first_byte) {}

  std::size_t Read(int64_t offset, uint8_t* buffer, std::size_t count) override {
    if (error_ != 0) {
      if (offset >= error_at_) return 0;
      count = std::min(count, static_cast<std::size_t>(error_at_ - offset));
    }
    int16_t error = 0;
    std::size_t got = HandleReadAt(handle_, first_byte_ + offset, buffer, count, error);
    if (error == 0) return got;
    return ReadByBlocks(offset, buffer, count);
  }

  int16_t Error() const { return error_; }

 private:
  std::size_t ReadByBlocks(int64_t offset, uint8_t* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
      std::size_t want = std::min(kBlockSize, count - done);
      int16_t error = 0;
      std::size_t got = HandleReadAt(handle_, first_byte_ + offset + static_cast<int64_t>(done),
                                     buffer + done, want, error);
      if (error != 0) {
        error_ = error;
        error_at_ = offset + static_cast<int64_t>(done);
        return done;
      }
      done += got;
      if (got < want) break;
    }
    return done;
  }

  int handle_;
  int64_t first_byte_;
  int16_t error_ = 0;
  int64_t error_at_ = 0;
};

// The pieces' ends, decided ahead of the copy. A thread of its own runs the
// planner up to kAhead pieces in front of the piece being copied, so that
// the reads of the search and the copy of the pieces already decided go on
// at once; the ends are the planner's all the same, in their order. Where
// the host cannot read the input from two threads at once, or no thread
// starts, each end is decided when it is asked for.
class BreaksAhead {
 public:
  // The next piece, or the end of the pieces.
  struct Next {
    PieceBreak piece;
    bool last = false;
    bool out_of_memory = false;  // the thread could not decide it
  };

  // The thread is let go, so that a run that ends in the middle (EndRun)
  // leaves no thread behind to be joined; Stop waits for it instead. It
  // takes no signal: Ctrl-Break and the ending signals reach the run.
  BreaksAhead(BreakPlanner& planner, bool threaded) : planner_(planner) {
    if (threaded) threaded_ = StartQuietThread([this] { DecideAhead(); });
  }
  BreaksAhead(const BreaksAhead&) = delete;
  BreaksAhead& operator=(const BreaksAhead&) = delete;
  ~BreaksAhead() { Stop(); }

  // The piece after the one taken last (the first at first).
  Next Take() {
    if (!threaded_) return Decide();
    std::unique_lock<std::mutex> hold(lock_);
    decided_.wait(hold, [this] { return !ahead_.empty(); });
    Next next = std::move(ahead_.front());
    ahead_.pop_front();
    if (next.out_of_memory) RuntimeError(kHeapOverflow, "CopyRange");
    // The thread is woken once half the room is free, not for every piece.
    if (ahead_.size() == kAhead / 2) taken_.notify_one();
    return next;
  }

  // Waits for the thread to end; the planner is the caller's again.
  void Stop() {
    if (!threaded_) return;
    std::unique_lock<std::mutex> hold(lock_);
    stopping_ = true;
    taken_.notify_one();
    ended_.wait(hold, [this] { return thread_ended_; });
    threaded_ = false;
  }

 private:
  static constexpr std::size_t kAhead = 64;

  // The planner's next piece, which starts where the one before it ended.
  Next Decide() {
    Next next;
    if (start_ >= planner_.RangeSize()) {
      next.last = true;
      return next;
    }
    next.piece = planner_.NextBreak(start_);
    next.last = next.piece.end <= start_;
    start_ = next.piece.end;
    return next;
  }

  // Decide, with a heap too small for it told to the run's thread, which
  // ends the run, rather than ending the process from this one.
  Next DecideOrFail() {
    try {
      return Decide();
    } catch (const std::bad_alloc&) {
      Next failed;
      failed.last = true;
      failed.out_of_memory = true;
      return failed;
    }
  }

  void DecideAhead() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      taken_.wait(hold, [this] { return stopping_ || ahead_.size() < kAhead; });
      if (stopping_) break;
      hold.unlock();
      Next next = DecideOrFail();
      const bool last = next.last;
      hold.lock();
      ahead_.push_back(std::move(next));
      decided_.notify_one();
      if (last) break;
    }
    // Told while the lock is held, so that Stop returns (and this object
    // may go) only once the thread has let go of it.
    thread_ended_ = true;
    ended_.notify_one();
  }

  BreakPlanner& planner_;
  bool threaded_ = false;
  int64_t start_ = 0;  // where the next piece to decide starts
  std::mutex lock_;
  std::condition_variable decided_;  // a piece was decided
  std::condition_variable taken_;    // room was made, or the thread is told to end
  std::condition_variable ended_;    // the thread has ended
  std::deque<Next> ahead_;
  bool stopping_ = false;
  bool thread_ended_ = false;
};

class PieceCopier {
 public:
  PieceCopier(const RunSettings& settings, RunState& state, Console& console)
      : settings_(settings),
        state_(state),
        console_(console),
        first_byte_(settings.BeginByte.Whole().Trunc64("CopyRange") - 1),
        source_(state.InHandle, first_byte_),
        head_source_(state.InHandle, first_byte_),
        planner_(settings, state, source_),
        copier_(state.InHandle) {}

  void Run() {
    if (settings_.HeaderLines > 0) FindHeader();
    BreaksAhead breaks(planner_, ReadsAtOffsetsAtOnce());
    int64_t start = 0;
    while (!ended_early_) {
      BreaksAhead::Next next = breaks.Take();
      if (next.last) break;
      Poll(true);
      start = CopyPiece(start, next.piece);
    }
    breaks.Stop();
    ReportDosError(console_, source_.Error());
    ReportDosError(console_, head_source_.Error());
    if (planner_.EndedEarly() || ended_early_) state_.RangeEndedEarly = true;
  }

 private:
  // Starts the piece and copies its bytes, writing its diagnostic lines
  // where the steps would; returns where the next piece starts. A piece is
  // created only once its first bytes are in hand, as the steps create one
  // only for a byte they hold: an input cut short at a piece's end gets no
  // piece holding nothing but its end mark.
  int64_t CopyPiece(int64_t start, const PieceBreak& piece) {
    std::size_t head = ReadHead(start, piece.end);
    if (head == 0) {
      ended_early_ = true;
      return start;
    }
    StartPiece(settings_, state_, console_);
    state_.NotMatched = piece.not_matched;
    head_left_ = head;
    int64_t at = start;
    for (std::size_t k = 0; k < piece.LineCount(); ++k) {
      DiagnosticLine line = piece.Line(k);
      if (!CopyBytes(at, line.at)) return at;
      console_.WriteLn(line.text);
    }
    CopyBytes(at, piece.end);
    return at;
  }

  // Takes the header from the range's first bytes before any piece is
  // written; a range without it is refused. One that holds no byte at all
  // (the input shrank) writes no piece, and needs none.
  void FindHeader() {
    int64_t range = state_.ExtractSize.Trunc64("CopyRange");
    std::vector<uint8_t> bytes(
        static_cast<std::size_t>(std::min<int64_t>(range, kHeaderSearchBytes)));
    std::size_t got = head_source_.Read(0, bytes.data(), bytes.size());
    ReportDosError(console_, head_source_.Error());
    if (got > 0 && !TakeHeader(settings_, state_, bytes.data(), got))
      RefuseHeader(settings_, console_);
  }

  // Reads the first bytes of the piece [start, end) into the head buffer, a
  // page at most: 0 when the input holds no byte at start. The host's copy
  // then moves them from the input as it moves the rest, with the offsets
  // of input and piece aligned alike; the bytes read are written only
  // should the input be cut before that copy reaches them.
  std::size_t ReadHead(int64_t start, int64_t end) {
    std::size_t want = static_cast<std::size_t>(std::min<int64_t>(end - start, kHeadBytes));
    return head_source_.Read(start, head_.data(), want);
  }

  void CountBytes(int64_t moved) {
    Real bytes = Real(moved);
    state_.PieceBytes += bytes;
    state_.TotalRead += bytes;
    state_.TotalWritten += bytes;
  }

  // Moves the bytes [from, to) of the range into the open piece, moving
  // `from` along; false when the input ended before `to`.
  bool CopyBytes(int64_t& from, int64_t to) {
    while (from < to) {
      CopyStop stop = CopyStop::kNone;
      int16_t error = 0;
      int64_t moved = copier_.Copy(first_byte_ + from, state_.OutHandle,
                                   std::min(to - from, kCopyChunk), stop, error);
      if (moved == 0 && stop == CopyStop::kInputEnded) moved = WriteHeadRead();
      head_left_ = 0;
      if (moved == 0) return Stopped(stop, error);
      from += moved;
      CountBytes(moved);
      Poll(false);
    }
    return true;
  }

  // The piece's first bytes, read before the input was cut at the piece's
  // start: they are the piece's, as a reader block by block would have
  // them. 0 once the piece has had any other byte.
  int64_t WriteHeadRead() {
    std::size_t head = std::exchange(head_left_, 0);
    if (head == 0) return 0;
    WriteToPiece(state_, console_, head_.data(), static_cast<uint16_t>(head));
    return static_cast<int64_t>(head);
  }

  bool Stopped(CopyStop stop, int16_t error) {
    if (stop == CopyStop::kReadError) ReportDosError(console_, error);
    if (stop == CopyStop::kOutOfSpace) {
      console_.WriteLn("Disk full writing " + state_.OutName);
      EndRun(console_, 1);
    }
    ended_early_ = true;
    return false;
  }

  // Shows the progress and reads the keys typed meanwhile (Ctrl-C ends the
  // run), at most once per interval unless `now`.
  void Poll(bool now) {
    Clock::time_point t = Clock::now();
    if (!now && t - last_poll_ < kPollInterval) return;
    last_poll_ = t;
    if (settings_.ShowStatus) {
      console_.Progress(state_.OutName, state_.TotalRead.Value(), state_.ExtractSize.Value());
    }
    while (console_.KeyPressed()) PollKeyboard(console_);
  }

  const RunSettings& settings_;
  RunState& state_;
  Console& console_;
  int64_t first_byte_;
  InputSource source_;       // the planner's, on its thread
  InputSource head_source_;  // the pieces' first bytes, on the run's thread
  std::array<uint8_t, kHeadBytes> head_{};
  std::size_t head_left_ = 0;  // the head's bytes, while the piece has had no other
  BreakPlanner planner_;
  FileCopier copier_;
  Clock::time_point last_poll_;
  bool ended_early_ = false;
};

}  // namespace

void CopyRange(const RunSettings& settings, RunState& state, Console& console) {
  // Whatever ends the run in the middle of a piece, the piece keeps no
  // space past its bytes.
  SetExitCleanup(ReleaseReservedBlocks);
  SetHeapPlace("CopyRange");
  PieceCopier(settings, state, console).Run();
}

}  // namespace vorn
