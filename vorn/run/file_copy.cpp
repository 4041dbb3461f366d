// The file copy: the range of an input that can be measured and positioned
// copied into pieces, each piece's end decided from the few blocks the rules
// look at (BreaksAhead), its bytes moved by the host's copy, on threads
// where they help.
#include "vorn/run/file_copy.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "vorn/base/way_out.h"
#include "vorn/console/frame.h"
#include "vorn/console/messages.h"
#include "vorn/console/terminal_signals.h"
#include "vorn/fileio/copy.h"
#include "vorn/fileio/errors.h"
#include "vorn/fileio/handles.h"
#include "vorn/fileio/names.h"
#include "vorn/run/break_plan.h"
#include "vorn/run/breaks_ahead.h"
#include "vorn/run/header.h"
#include "vorn/run/input_source.h"
#include "vorn/run/recovery_plan.h"
#include "vorn/run/writer.h"
#include "vorn/workers/copy_workers.h"
#include "vorn/workers/host_workers.h"

namespace vorn {
namespace {

using Clock = std::chrono::steady_clock;

// The byte the writer ends each piece with, unless told not to.
constexpr uint8_t kEndMark[1] = {kCtrlZ};

// The keyboard is asked no more often than this while bytes move.
constexpr auto kPollInterval = std::chrono::milliseconds(50);

// The copy of the pieces in their order. Each piece is created, once its
// first bytes are in hand, and its bytes handed to the threads that copy
// (or copied here: a small piece, or with no threads); a piece is
// finished (end mark, report line, close) once its copy and those of all
// before it are done, and the next piece's start is known. A stop (a full
// disk, a read fault, the input cut short) is taken at the piece where it
// happened once all before it are finished, the pieces after it removed:
// what is left is what a copy one piece at a time would have left. A full
// disk met while later pieces hold space is not yet a stop: they give it
// back, and the copy goes on one piece at a time from the earliest
// unfinished piece, so that it stops where one piece at a time stops.
class PieceCopier {
 public:
  PieceCopier(const RunSettings& settings, RunState& state, Console& console)
      : settings_(settings),
        state_(state),
        console_(console),
        first_byte_(settings.BeginByte.Whole().Trunc64("CopyRange") - 1),
        source_(state.InHandle, first_byte_),
        head_source_(state.InHandle, first_byte_),
        planner_(settings, state, source_,
                 NameIsRemote(settings.InputFName) ? BreakPlanner::kRemoteWindowBytes
                                                   : BreakPlanner::kWindowBytes),
        copier_(state.InHandle),
        newest_(state.FileNum) {}

  void Run() {
    if (settings_.HeaderLines > 0) FindHeader();
    RefuseHeaderWithoutRoom(settings_, state_, console_);
    // A recovery set needs every piece known before the first byte is
    // added; a read that fails here fails the copy too, which reports it.
    if (settings_.RecoverySlices > 0) {
      InputSource ahead(state_.InHandle, first_byte_);
      PlanRecovery(PlanPiecesAhead(settings_, state_, ahead, console_), console_);
    }
    BreaksAhead breaks(planner_, ReadsAtOffsetsAtOnce() && RangeBytes() >= kLeastPlannedAhead);
    do {
      while (!ended_early_) {
        BreaksAhead::Next next = TakeNext(breaks);
        if (next.last) break;
        Poll(true);
        CopyPiece(next.piece);
      }
    } while (!FinishAllButLast());
    breaks.Stop();
    workers_.reset();
    ReportDosError(console_, source_.Error());
    ReportDosError(console_, head_source_.Error());
    if (planner_.EndedEarly() || ended_early_) state_.RangeEndedEarly = true;
  }

 private:
  // The most pieces between creation and report: one being copied by
  // each thread and one waiting for each; more would only hold files open.
  std::size_t MostInFlight() const {
    if (one_at_a_time_) return 1;
    std::size_t threads = workers_ != nullptr ? static_cast<std::size_t>(workers_->Count()) : 0;
    return std::clamp<std::size_t>(2 * threads, 1, PiecesAhead::kSlots);
  }
  // A piece smaller than this is copied here: handing it over would cost
  // more than its copy.
  static constexpr int64_t kLeastHandedOver = int64_t{64} << 10;
  // A range smaller than this has its pieces' ends decided as they are
  // needed: a thread of its own would cost more than it gains.
  static constexpr int64_t kLeastPlannedAhead = int64_t{1} << 20;

  // The input or the pieces are objects of a store: a piece costs its
  // requests' round trips whatever its size, so every piece is handed to
  // the threads, and more of them wait at once.
  bool Remote() const {
    return NameIsRemote(settings_.InputFName) || NameIsRemote(settings_.OutputDir);
  }

  int64_t RangeBytes() const { return state_.ExtractSize.Trunc64("CopyRange"); }

  // The next piece: those given back by a full disk first, in their order,
  // then the planner's.
  BreaksAhead::Next TakeNext(BreaksAhead& breaks) {
    BreaksAhead::Next next;
    if (!again_.empty()) {
      next.piece = std::move(again_.front());
      again_.pop_front();
    } else if (breaks_ended_) {
      next.last = true;
    } else {
      next = breaks.Take();
      breaks_ended_ = next.last;
    }
    return next;
  }

  // The threads that copy, started for the first piece handed over, so
  // that a run of small pieces starts none; false when there are none.
  bool HaveWorkers() {
    if (!workers_started_) {
      workers_started_ = true;
      workers_ = StartWorkers();
    }
    return workers_ != nullptr;
  }

  // The threads that copy: as many as --threads says, or as suit the
  // storage; none for one, this thread then copying every piece. None
  // either where the input cannot be read by several at once, or with -D,
  // whose lines come in the middle of the pieces.
  std::unique_ptr<CopyWorkers> StartWorkers() {
    if (!ReadsAtOffsetsAtOnce() || settings_.DebugMode) return nullptr;
    int threads = settings_.CopyThreads > 0 ? settings_.CopyThreads
                  : Remote()                ? CopyWorkers::RemoteCount()
                                            : CopyWorkers::DefaultCount(state_.InHandle);
    if (threads <= 1) return nullptr;
    auto workers = std::make_unique<CopyWorkers>(state_.InHandle, first_byte_, threads);
    if (workers->Count() == 0) return nullptr;
    return workers;
  }

  // Starts the piece that ends at piece.end: a piece is created only once
  // its first bytes are in hand, as the steps create one only for a byte
  // they hold: an input cut short at a piece's end gets no piece holding
  // nothing but its end mark.
  void CopyPiece(const PieceBreak& piece) {
    state_.SearchMetString = state_.SearchMetString || piece.met_string;
    state_.SearchMetLineFeed = state_.SearchMetLineFeed || piece.met_line_feed;
    // Room is made first, so that the first bytes are read just before
    // the piece is created, as the steps read them.
    if (flight_.size() >= MostInFlight()) WaitForFront();
    auto copy = std::make_unique<PieceCopy>();
    copy->start = start_;
    copy->end = piece.end;
    copy->not_matched = piece.not_matched;
    copy->head_size = ReadHead(start_, piece.end, copy->head);
    if (copy->head_size == 0) {
      ended_early_ = true;
      cut_at_ = piece;
      return;
    }
    // Every piece before it is followed by one: those done are finished.
    // Should a full disk give back the pieces after one of them, this one
    // comes again after those.
    const bool ahead = !one_at_a_time_;
    FinishDone();
    if (ahead && one_at_a_time_) {
      again_.push_back(piece);
      return;
    }
    if (stopped_ || !Create(*copy)) {
      if (ahead && one_at_a_time_) again_.push_back(piece);
      return;
    }
    start_ = piece.end;
    PieceCopy& c = *copy;
    flight_.push_back(std::move(copy));
    if (!one_at_a_time_ && (c.end - c.start >= kLeastHandedOver || Remote()) && HaveWorkers()) {
      // A piece object is made by the thread that copies it, so that the
      // pieces' last requests run at once; this thread keeps each at its
      // report.
      if (NameIsRemote(c.name)) {
        c.finish_ahead = true;
        if (!settings_.NoCtrlZ) c.last_bytes = kEndMark;
      }
      workers_->Add(c);
    } else {
      CopyHere(c, piece);
    }
  }

  // Creates the piece and makes it the newest; false when a stop among
  // the pieces before it, found meanwhile, ends the pieces there. One
  // created while an earlier piece is unreported is noted as a piece
  // ahead; one that cannot be created so is tried again once all before
  // it are finished, where a copy one piece at a time would have tried
  // it, and refused there.
  bool Create(PieceCopy& c) {
    state_.FileNum = newest_;
    if (flight_.empty() || !CreateAhead(c)) {
      const bool ahead = !one_at_a_time_;
      FinishBefore(nullptr);
      if (stopped_ || (ahead && one_at_a_time_)) return false;
      state_.FileNum = newest_;
      CreateNextPiece(settings_, state_, console_, true, c.Head());
    }
    c.file_num = newest_ = state_.FileNum;
    c.name = state_.OutName;
    c.handle = state_.OutHandle;
    c.header = &PieceHeader(settings_, state_, c.file_num);
    // A file that -T replaced may hold the piece's first bytes already.
    c.header_written = state_.PieceHeaderBytes.Trunc64("CopyRange");
    c.moved.store(state_.PieceBytes.Trunc64("CopyRange"));
    return true;
  }

  bool CreateAhead(PieceCopy& c) {
    PiecesAhead::SetFirstUnreported(flight_.front()->file_num);
    bool made = false;
    WithEndingSignalsHeld([&] {
      made = CreateNextPiece(settings_, state_, console_, false, c.Head());
      if (made) {
        c.ahead_slot =
            PiecesAhead::Note(state_.FileNum, ResolveMadeName(state_.OutName), state_.OutHandle);
      }
    });
    return made;
  }

  // Copies the piece on this thread, writing its diagnostic lines where
  // the steps would; a stop is taken at once, once the pieces before it
  // are finished.
  void CopyHere(PieceCopy& c, const PieceBreak& piece) {
    const std::function<void()> poll = [this] { Poll(false); };
    for (std::size_t k = 0; k < piece.LineCount(); ++k) {
      DiagnosticLine line = piece.Line(k);
      CopyPieceBytes(c, copier_, first_byte_, line.at, poll);
      if (c.stop != CopyStop::kNone) break;
      console_.WriteLn(line.text);
    }
    if (c.stop == CopyStop::kNone) CopyPieceBytes(c, copier_, first_byte_, c.end, poll);
    c.done.store(true);
    if (c.stop != CopyStop::kNone) FinishBefore(&c);
  }

  // Finishes the pieces at the front whose copies are done, all but one
  // that stopped, whose stop is taken.
  void FinishDone() {
    while (!stopped_ && !flight_.empty() && flight_.front()->done.load()) FinishFront();
  }

  // Finishes every piece before `c` (every piece in flight for none),
  // waiting for their copies; then takes c's stop, if it has one.
  void FinishBefore(const PieceCopy* c) {
    while (!stopped_ && !flight_.empty() && flight_.front().get() != c) {
      WaitForFront();
      FinishFront();
    }
    if (!stopped_ && !flight_.empty()) TakeStop(*flight_.front());
  }

  // At the end of the pieces: all but the last finished, the last left
  // open for the writer to finish. False when a full disk gave pieces back
  // on the way, which are then still to be copied.
  bool FinishAllButLast() {
    while (!stopped_ && flight_.size() > 1) {
      WaitForFront();
      FinishFront();
    }
    if (!stopped_ && !ended_early_ && !again_.empty()) return false;
    if (flight_.empty()) return true;
    WaitForFront();
    if (!stopped_) TakeStop(*flight_.front());
    LoadFront();
    return true;
  }

  void WaitForFront() {
    PieceCopy& front = *flight_.front();
    while (!front.done.load()) {
      if (workers_ != nullptr) workers_->WaitFor(front, kPollInterval);
      Poll(false);
    }
  }

  // The front piece, its copy done: a whole one is finished; a stop is
  // taken.
  void FinishFront() {
    PieceCopy& front = *flight_.front();
    AwaitEndIfRemoved(front);
    if (front.stop != CopyStop::kNone || front.out_of_memory) {
      TakeStop(front);
      return;
    }
    // A Ctrl-Break that came while the copies ran ends the run before the
    // piece is finished, as it would have in the middle of its copy.
    console_.CheckBreak();
    // With pieces ahead, no ending falls between the report and the next
    // piece becoming the one an ending keeps.
    // A Ctrl-Break that comes once the end mark may be written waits for
    // the report line, as it does in the writer's finish.
    const auto finish = [&] {
      console_.WithBreakHeld([&] {
        if (flight_.size() > 1 && !RoomForEndMark(front)) GiveBackAfterFront();
        LoadFront();
        FinishOpenPiece(settings_, state_, console_);
      });
      PiecesAhead::Forget(front.ahead_slot);
      flight_.pop_front();
      if (!flight_.empty()) PiecesAhead::SetFirstUnreported(flight_.front()->file_num);
    };
    if (flight_.size() > 1) {
      WithEndingSignalsHeld(finish);
    } else {
      finish();
    }
  }

  // The front piece becomes the open one, its bytes counted.
  void LoadFront() {
    PieceCopy& front = *flight_.front();
    Real bytes = Real(front.moved.load());
    Real header = Real(front.header_written);
    state_.FileNum = front.file_num;
    state_.OutName = front.name;
    state_.OutHandle = front.handle;
    state_.NotMatched = front.not_matched;
    state_.PieceBytes = bytes;
    state_.PieceHeaderBytes = header;
    state_.TotalRead += bytes;
    state_.TotalWritten += bytes + header;
  }

  // The copy of the front piece stopped: a full disk or a read fault end
  // the run, an input cut short ends the pieces there. Either way no piece
  // after it stays. A full disk while pieces after it hold space is first
  // met again with their space given back, the piece's copy going on here
  // from where it stopped; it ends the run only if it comes again.
  void TakeStop(PieceCopy& front) {
    AwaitEndIfRemoved(front);
    if (front.out_of_memory) RuntimeError(kHeapOverflow, "CopyRange");
    // An object store has no space to give back: what it refused ends the
    // run with the error the refusal stands for.
    const bool refused = front.stop == CopyStop::kOutOfSpace && NameIsRemote(front.name);
    if (refused) PiecesAhead::SetFirstUnreported(front.file_num);
    // A piece made ahead whose name another took meanwhile is left as it is.
    if (refused && front.error == kFileExists) EndRunWith(console_, OutputExists(front.name));
    if (refused) ReportDosError(console_, front.error != 0 ? front.error : kWriteFault);
    if (front.stop == CopyStop::kOutOfSpace && flight_.size() > 1) {
      GiveBackAfterFront();
      front.stop = CopyStop::kNone;
      const std::function<void()> poll = [this] { Poll(false); };
      CopyPieceBytes(front, copier_, first_byte_, front.end, poll);
    }
    if (front.stop == CopyStop::kNone) return;
    PiecesAhead::SetFirstUnreported(front.file_num);
    if (front.stop == CopyStop::kOutOfSpace) EndRunWith(console_, {DiskFull(front.name)});
    if (front.stop == CopyStop::kReadError) ReportDosError(console_, front.error);
    RemoveAfterFront();
    stopped_ = ended_early_ = true;
  }

  // An ending on another thread (the console's control handler) removed
  // the piece while this thread went on: it is neither finished, nor
  // reported, nor stopped at; the process is ending.
  static void AwaitEndIfRemoved(const PieceCopy& c) {
    if (PiecesAhead::Removed(c.ahead_slot, c.file_num)) AwaitEnd();
  }

  // The disk is full, or the front piece's end mark may not find room,
  // while the pieces after it hold space: they are removed, their space
  // given back, and they are copied again after it, one piece at a time
  // from now on, as one piece at a time would have copied them.
  void GiveBackAfterFront() {
    for (std::size_t k = flight_.size(); k-- > 1;) {
      PieceBreak again;
      again.end = flight_[k]->end;
      again.not_matched = flight_[k]->not_matched;
      again_.push_front(std::move(again));
    }
    RemoveAfterFront();
    // The input found cut short ahead is found so again, at its turn.
    if (ended_early_) again_.push_back(cut_at_);
    ended_early_ = false;
    PieceCopy& front = *flight_.front();
    start_ = front.end;
    newest_ = front.file_num;
    one_at_a_time_ = true;
  }

  // Writes the front piece's end mark ahead of the writer, which then
  // writes it again in the same place: false when the disk has no room for
  // it. Only for a piece with positions; another failure is the writer's
  // to report. A piece in an object store has no disk to fill, and is
  // written only forward.
  bool RoomForEndMark(PieceCopy& front) {
    if (settings_.NoCtrlZ || NameIsRemote(front.name)) return true;
    int16_t error = 0;
    const Real at = HandleSeek(front.handle, Real(), kOriginCurrent, error);
    if (error != 0) return true;
    const uint8_t mark = kCtrlZ;
    if (HandleWriteAll(front.handle, &mark, 1, error) != 1) return error != 0;
    // Back where the writer puts the end mark, or the piece would get two.
    HandleSeek(front.handle, at, kOriginStart, error);
    ReportDosError(console_, error);
    return true;
  }

  // The pieces after the front one, whose copies may have begun.
  void RemoveAfterFront() {
    while (flight_.size() > 1) {
      PieceCopy& last = *flight_.back();
      last.cancelled.store(true);
      while (!last.done.load()) workers_->WaitFor(last, kPollInterval);
      HandleCloseDiscarding(last.handle);
      PiecesAhead::Remove(last.ahead_slot, ResolveMadeName(last.name));
      flight_.pop_back();
    }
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
      EndRunWith(console_, HeaderMissing(settings_, bytes.data(), got));
  }

  // Reads the first bytes of the piece [start, end), a page at most: 0
  // when the input holds no byte at start. The host's copy then moves them
  // from the input as it moves the rest, with the offsets of input and
  // piece aligned alike; the bytes read are written instead when they are
  // the whole piece, when -T rewrites a file with them, or should the input
  // be cut before that copy reaches them. Pieces smaller than a page take
  // their first bytes from one page read for all of them, as a reader block
  // by block would hold them.
  std::size_t ReadHead(int64_t start, int64_t end, std::array<uint8_t, kPageBytes>& head) {
    std::size_t want = static_cast<std::size_t>(std::min<int64_t>(end - start, kPageBytes));
    const int64_t window_end = window_at_ + static_cast<int64_t>(window_size_);
    if (start < window_at_ || start + static_cast<int64_t>(want) > window_end) {
      window_at_ = start;
      window_size_ = head_source_.Read(
          start, window_.data(),
          static_cast<std::size_t>(std::min<int64_t>(RangeBytes() - start, kPageBytes)));
    }
    const int64_t held = window_at_ + static_cast<int64_t>(window_size_) - start;
    const std::size_t got = std::min(want, static_cast<std::size_t>(std::max<int64_t>(held, 0)));
    std::copy_n(window_.begin() + (start - window_at_), got, head.begin());
    return got;
  }

  // Shows the progress and reads the keys typed meanwhile (Ctrl-C ends the
  // run), at most once per interval unless `now`. The progress row names
  // the earliest piece being copied, and counts every byte copied so far.
  void Poll(bool now) {
    Clock::time_point t = Clock::now();
    if (!now && t - last_poll_ < kPollInterval) return;
    last_poll_ = t;
    if (settings_.ShowStatus) {
      double moving = 0;
      for (const std::unique_ptr<PieceCopy>& c : flight_) moving += c->moved.load();
      console_.Progress(flight_.empty() ? state_.OutName : flight_.front()->name,
                        state_.TotalRead.Value() + moving, state_.ExtractSize.Value());
    }
    while (console_.KeyPressed()) PollKeyboard(console_);
  }

  const RunSettings& settings_;
  RunState& state_;
  Console& console_;
  int64_t first_byte_;
  InputSource source_;                      // the planner's, on its thread
  InputSource head_source_;                 // the pieces' first bytes, on the run's thread
  std::array<uint8_t, kPageBytes> window_;  // the input's bytes last read for them
  int64_t window_at_ = 0;
  std::size_t window_size_ = 0;
  BreakPlanner planner_;
  FileCopier copier_;  // the copies made on this thread
  std::unique_ptr<CopyWorkers> workers_;
  bool workers_started_ = false;
  std::deque<std::unique_ptr<PieceCopy>> flight_;  // created, not yet reported
  int32_t newest_;                                 // the number of the piece created last
  int64_t start_ = 0;                              // where the next piece starts
  Clock::time_point last_poll_;
  bool ended_early_ = false;  // the input ended before the range's end
  bool stopped_ = false;      // a copy stopped: the pieces end there

  // Since a full disk gave back the pieces copied ahead, none is.
  bool one_at_a_time_ = false;
  std::deque<PieceBreak> again_;  // the pieces given back, to be copied again
  bool breaks_ended_ = false;     // the planner has given its last piece
  PieceBreak cut_at_;             // the piece whose first byte the input no longer held
};

}  // namespace

void CopyRange(const RunSettings& settings, RunState& state, Console& console) {
  // Whatever ends the run in the middle of a piece, the piece keeps no
  // space past its bytes, and no piece after it stays.
  SetExitCleanup(EndCopies);
  SetHeapPlace("CopyRange");
  PieceCopier(settings, state, console).Run();
}

}  // namespace vorn
