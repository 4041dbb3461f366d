// The stream copy: the split of an input read as a stream, in one pass, in
// order, with no size.
#include "vorn/run/stream.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "vorn/base/way_out.h"
#include "vorn/console/frame.h"
#include "vorn/console/messages.h"
#include "vorn/console/panel.h"
#include "vorn/fileio/copy.h"
#include "vorn/fileio/errors.h"
#include "vorn/fileio/handles.h"
#include "vorn/fileio/stream_input.h"
#include "vorn/manifest/recorder.h"
#include "vorn/run/at_most.h"
#include "vorn/run/break_rule.h"
#include "vorn/run/header.h"
#include "vorn/run/plan.h"
#include "vorn/run/search.h"
#include "vorn/run/writer.h"

namespace vorn {
namespace {

using Clock = std::chrono::steady_clock;

// A stream is taken to be this long until it ends: no stream reaches it,
// and every count below it is exact.
const Real kStreamSize = Real(int64_t{1} << 53);

// The keyboard is asked no more often than this while bytes move.
constexpr auto kPollInterval = std::chrono::milliseconds(50);
// The stream's bytes are read into this much room; what the steps give a
// piece from one read is written in one request.
constexpr std::size_t kReadRoom = std::size_t{1} << 20;
// The room is read into again, behind the bytes it holds, while at least
// this much is free; otherwise its last incomplete block moves to its front.
constexpr std::size_t kLeastRead = std::size_t{64} << 10;

// With --at-most the room also holds the bytes its rule looks at before a
// piece ends: from the search limit back from the piece's room to the
// return string's length past it.
std::size_t RoomFor(const RunSettings& settings) {
  if (!settings.AtMost) return kReadRoom;
  AtMostRule rule = AtMostRule::Of(settings);
  int64_t room = AtMostRoom(settings, 0);
  int64_t look = room - AtMostLookFrom(rule, room) + static_cast<int64_t>(rule.pattern.size());
  return kReadRoom + static_cast<std::size_t>(std::max<int64_t>(0, look));
}

// The pieces' ends of a -P split with more than one piece hang on the size.
bool NeedsSize(const RunSettings& settings) {
  return settings.UsePartitions && !settings.BreakEach && settings.NumPartitions != 1;
}

// The steps of the copy on blocks of the range as the stream delivers them.
// A block is 4096 bytes of the range counted from its first byte, or fewer
// at its end; the bytes that the steps give a piece are written when the
// piece ends or the room is needed, so that one write carries many blocks.
class StreamCopier {
 public:
  StreamCopier(const RunSettings& settings, RunState& state, Console& console)
      : settings_(settings), state_(state), console_(console), room_(RoomFor(settings)) {}

  void Run() {
    if (!DropBeforeRange()) return;
    if (settings_.HeaderLines > 0) FindHeader();
    RefuseHeaderWithoutRoom(settings_, state_, console_);
    if (settings_.AtMost) return CapPieces();
    while (NextBlock()) {
      while (state_.BufPos < state_.BytesRead) Step();
    }
    Flush();
  }

 private:
  // Reads the bytes before -B and drops them; false when the stream ends
  // first, and no byte is left for the range.
  bool DropBeforeRange() {
    int64_t left = settings_.BeginByte.Whole().Trunc64("CopyStream") - 1;
    while (left > 0) {
      if (held_ == 0 && !Read(0)) return false;
      std::size_t dropped = static_cast<std::size_t>(std::min<int64_t>(left, held_));
      std::memmove(room_.data(), room_.data() + dropped, held_ - dropped);
      held_ -= dropped;
      left -= static_cast<int64_t>(dropped);
    }
    return true;
  }

  // Reads the stream's first bytes of the range into the room until they
  // hold the header (the room holds as many bytes as the header may lie
  // in), then takes it; a range without it is refused before any piece is
  // written. A range that holds no byte writes no piece, and needs none.
  void FindHeader() {
    std::size_t range = static_cast<std::size_t>(
        RealMin(state_.ExtractSize, Real(static_cast<int64_t>(kHeaderSearchBytes)))
            .Trunc64("CopyStream"));
    std::size_t limit = std::min(range, room_.size());
    while (!TakeHeader(settings_, state_, room_.data(), std::min(held_, limit))) {
      if (held_ >= limit || !Read(held_)) {
        if (std::min(held_, limit) > 0)
          EndRunWith(console_, HeaderMissing(settings_, room_.data(), std::min(held_, limit)));
        return;
      }
    }
  }

  // The next block of the range, at block_ in the room; false at the end
  // of the range or of the stream.
  bool NextBlock() {
    block_ += static_cast<std::size_t>(state_.BytesRead);
    state_.BytesRead = 0;
    state_.BufPos = 0;
    Real left = state_.ExtractSize - state_.TotalRead;
    if (left <= Real()) return false;
    std::size_t want = static_cast<std::size_t>(RealMin(Real(int32_t{kBlockSize}), left).Trunc());
    state_.ReadCount = static_cast<int16_t>(want);
    while (held_ - block_ < want && MakeRoom() && Read(held_)) {
    }
    std::size_t got = std::min(want, held_ - block_);
    if (got == 0) return false;
    state_.BytesRead = static_cast<int16_t>(got);
    state_.TotalRead += Real(int32_t{state_.BytesRead});
    searchable_ = false;
    Poll(false);
    return true;
  }

  // Room behind the held bytes for a read, which may wait: what the steps
  // gave the piece is written first, so that a run stopped while it waits
  // leaves the piece as the steps made it. When little room is left, the
  // incomplete block moves to the front. False once the stream has ended.
  bool MakeRoom() {
    if (ended_) return false;
    Flush();
    if (room_.size() - held_ >= kLeastRead) return true;
    std::memmove(room_.data(), room_.data() + block_, held_ - block_);
    held_ -= block_;
    block_ = 0;
    return true;
  }

  // One read of the stream into the room from `at`; false at its end. A
  // Ctrl-Break that ends the wait is acted on before the stream is read
  // again; a failed read ends the run with its message.
  bool Read(std::size_t at) {
    for (;;) {
      bool interrupted = false;
      int16_t error = 0;
      std::size_t got = HandleReadStream(state_.InHandle, room_.data() + at, room_.size() - at,
                                         interrupted, error);
      ReportDosError(console_, error);
      if (interrupted) {
        Poll(true);
        continue;
      }
      held_ = at + got;
      if (got == 0) ended_ = true;
      return got > 0;
    }
  }

  // --at-most: each piece takes the bytes before those its rule looks at
  // as they come, then ends where the rule decides, once the bytes up to
  // the string's length past its room are held or the range has ended.
  void CapPieces() {
    AtMostRule rule = AtMostRule::Of(settings_);
    int64_t past = static_cast<int64_t>(rule.pattern.size());
    block_ = 0;
    while (Held(1) > 0) {
      Flush();
      Poll(true);
      StartPiece(settings_, state_, console_);
      int64_t room = AtMostRoom(settings_, state_.PieceHeaderBytes.Trunc64("CopyStream"));
      int64_t from = AtMostLookFrom(rule, room);
      int64_t given = 0;
      while (given < from && Held(1) > 0) given += Take(std::min(from - given, Held(1)));
      int64_t held = Held(room + past - given);
      AtMostBreak decision{given + held, false};
      if (given + held > room) {
        decision = DecideAtMost(rule, room, room_.data() + block_, given, held);
        NoteCapSearch(decision, held);
      }
      Take(decision.end - given);
      state_.NotMatched = decision.not_matched;
    }
    Flush();
  }

  // What the closing hints go by, as the steps note it of a search: the
  // return string met, or else, with CR LF for it, an LF in the bytes held.
  void NoteCapSearch(const AtMostBreak& decision, int64_t held) {
    if (!decision.not_matched) {
      state_.SearchMetString = true;
    } else if (BreakRule::Of(settings_).notes_lone_lf && !state_.SearchMetLineFeed) {
      state_.SearchMetLineFeed =
          HoldsLineFeed(room_.data() + block_, static_cast<std::size_t>(held));
    }
  }

  // The range's bytes held from block_ on, after reading until at least
  // `want` of them are (or the stream or the range has ended).
  int64_t Held(int64_t want) {
    auto held = [&] {
      int64_t left = (state_.ExtractSize - state_.TotalRead).Trunc64("CopyStream");
      return std::min(static_cast<int64_t>(held_ - block_), std::max<int64_t>(0, left));
    };
    while (held() < want && MakeRoom() && Read(held_)) {
    }
    return held();
  }

  // Gives the piece `count` bytes held at block_ on, and moves past them.
  int64_t Take(int64_t count) {
    if (count <= 0) return 0;
    std::size_t n = static_cast<std::size_t>(count);
    if (pending_end_ == pending_from_) pending_from_ = pending_end_ = block_;
    pending_end_ += n;
    block_ += n;
    Real bytes = Real(count);
    state_.PieceBytes += bytes;
    state_.TotalWritten += bytes;
    state_.TotalRead += bytes;
    Poll(false);
    return count;
  }

  // One step: start a piece when the last is complete, then decide how
  // many of the block's bytes the piece takes, and give them to it.
  void Step() {
    if (state_.NeedNewFile) {
      Flush();
      Poll(true);
      StartPiece(settings_, state_, console_);
    }
    int rest = state_.BytesRead - state_.BufPos;
    if (Real(int32_t{rest}) + state_.PieceBytes < state_.PieceSize) {
      state_.WriteCount = static_cast<int16_t>(rest);
    } else if (settings_.UseReturn && state_.PieceBytes >= state_.PieceSize) {
      Search();
    } else {
      state_.WriteCount = static_cast<int16_t>((state_.PieceSize - state_.PieceBytes).Trunc());
      if (settings_.ExactBreak) state_.NeedNewFile = true;
    }
    Give(state_.WriteCount);
  }

  // The search step looks at the block in the copy's buffer; its
  // diagnostic lines come after the bytes before it are written.
  void Search() {
    if (!searchable_) {
      std::memcpy(state_.CopyBuffer.data(), room_.data() + block_,
                  static_cast<std::size_t>(state_.BytesRead));
      searchable_ = true;
    }
    if (settings_.DebugMode) Flush();
    FindBreak(settings_, state_, console_);
  }

  void Give(int16_t count) {
    if (count <= 0) return;
    std::size_t from = block_ + static_cast<std::size_t>(state_.BufPos);
    if (pending_end_ == pending_from_) pending_from_ = pending_end_ = from;
    pending_end_ += static_cast<std::size_t>(count);
    state_.BufPos = static_cast<int16_t>(state_.BufPos + count);
    Real bytes = Real(int32_t{count});
    state_.PieceBytes += bytes;
    state_.TotalWritten += bytes;
  }

  // Writes what the steps gave the open piece; a short write ends the run
  // with "Disk full writing " and the piece's name, one the object store
  // refused with the error that refusal stands for.
  void Flush() {
    std::size_t from = pending_from_;
    std::size_t count = pending_end_ - pending_from_;
    pending_from_ = pending_end_ = 0;
    if (count == 0) return;
    int16_t error = 0;
    std::size_t written = HandleWriteAll(state_.OutHandle, room_.data() + from, count, error);
    if (written != count && NameIsRemote(state_.OutName)) ReportDosError(console_, error);
    if (written != count) EndRunWith(console_, {DiskFull(state_.OutName)});
    if (settings_.Manifest) NoteStreamBytes(room_.data() + from, count);
  }

  // Shows the progress and reads the keys typed meanwhile (Ctrl-C ends the
  // run), at most once per interval unless `now`.
  void Poll(bool now) {
    Clock::time_point t = Clock::now();
    if (!now && t - last_poll_ < kPollInterval) return;
    last_poll_ = t;
    if (settings_.ShowStatus) console_.Progress(state_.OutName, state_.TotalRead.Value(), -1);
    while (console_.KeyPressed()) PollKeyboard(console_);
  }

  const RunSettings& settings_;
  RunState& state_;
  Console& console_;
  AlignedBuffer room_;
  std::size_t held_ = 0;   // bytes in the room
  std::size_t block_ = 0;  // where the current block starts in the room
  bool ended_ = false;
  bool searchable_ = false;  // the block is in the copy's buffer
  std::size_t pending_from_ = 0;
  std::size_t pending_end_ = 0;
  Clock::time_point last_poll_;
};

}  // namespace

void SplitStream(RunSettings& settings, RunState& state, Console& console) {
  if (NeedsSize(settings)) EndRunWith(console, SizelessStream());
  StreamPanel panel;
  panel.end_byte_known = !EndsAtEndOfFile(settings) && settings.EndByte < kStreamSize;
  state.InputSize = kStreamSize;
  LimitRange(settings, state);
  MakePlan(settings, state);
  ApplyEachOccurrence(settings, state);
  if (settings.UseSize) {
    // No count of pieces is known: the input's numeric extension is kept
    // clear of every number the run may give a piece.
    settings.NumPartitions = settings.MaxPieces;
    panel.piece_size_known = true;
    panel.piece_size = state.PieceSize;
  } else {
    panel.count_known = true;
  }
  ShowStreamPanel(console, settings, panel);
  WritePieces(settings, state, console, CopyStream);
}

void CopyStream(const RunSettings& settings, RunState& state, Console& console) {
  StreamCopier(settings, state, console).Run();
}

}  // namespace vorn
