// Where each piece ends, decided from the logical blocks the rules look at.
#include "vorn/run/break_plan.h"

#include <algorithm>
#include <cstring>

#include "vorn/console/panel.h"

namespace vorn {
namespace {

constexpr int64_t kBlock = static_cast<int64_t>(kBlockSize);

uint8_t Fold(uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c;
}

bool IsLetter(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int64_t BlockStartOf(int64_t offset) {
  return offset / kBlock * kBlock;
}

// The next place at or after p, before end, that holds c; end when none.
const uint8_t* Next(const uint8_t* p, const uint8_t* end, uint8_t c) {
  const void* hit = std::memchr(p, c, static_cast<std::size_t>(end - p));
  return hit ? static_cast<const uint8_t*>(hit) : end;
}

}  // namespace

std::size_t PieceBreak::LineCount() const {
  return static_cast<std::size_t>(2 * (passed_last - passed_first)) + lines.size();
}

DiagnosticLine PieceBreak::Line(std::size_t k) const {
  std::size_t passed_lines = static_cast<std::size_t>(2 * (passed_last - passed_first));
  if (k >= passed_lines) return lines[k - passed_lines];
  int64_t block_start = (passed_first + static_cast<int64_t>(k / 2)) * kBlock;
  int64_t at = std::max(block_start, boundary);
  return {at, k % 2 == 0 ? PathName(BreakPath::kSearchOn) : FlagLine("2 ", false)};
}

BreakPlanner::BreakPlanner(const RunSettings& settings, const RunState& state, RangeSource& source,
                           std::size_t window_bytes)
    : search_(settings.UseReturn && !settings.ExactBreak),
      at_most_(settings.AtMost),
      at_most_rule_(AtMostRule::Of(settings)),
      settings_(settings),
      header_(state.Header),
      piece_size_(state.PieceSize.Value()),
      rule_(BreakRule::Of(settings)),
      pattern_(settings.ReturnStr),
      ignore_case_(settings.IgnoreCase),
      debug_(settings.DebugMode),
      source_(source),
      range_size_(state.ExtractSize.Trunc64("BreakPlanner")),
      window_(window_bytes) {}

PieceBreak BreakPlanner::NextBreak(int64_t start) {
  PieceBreak piece;
  piece.end = start;
  if (at_most_) {
    CapPiece(start, piece);
    return piece;
  }
  // Without a search nothing of the piece is read here: the copy finds an
  // input cut short at the piece's first byte itself, and creates no piece.
  if (search_ ? !ProbeByte(start) : start >= range_size_) return piece;
  // The fill: a piece holds PieceSize bytes before its search begins, or
  // the rest of the range when that is not more.
  if (static_cast<double>(range_size_ - start) <= piece_size_) {
    piece.end = range_size_;
    return piece;
  }
  int64_t boundary = start + static_cast<int64_t>(piece_size_);
  if (!search_) {
    piece.end = boundary;
    return piece;
  }
  Search(boundary, piece);
  return piece;
}

// The piece within its room: the rest of the range when it fits, else the
// end the rule of --at-most chooses from the bytes it looks at.
void BreakPlanner::CapPiece(int64_t start, PieceBreak& piece) {
  if (!ProbeByte(start)) return;
  int64_t header = start == 0 ? 0 : static_cast<int64_t>(header_.size());
  int64_t room = AtMostRoom(settings_, header);
  if (range_size_ - start <= room) {
    piece.end = range_size_;
    return;
  }
  int64_t from = AtMostLookFrom(at_most_rule_, room);
  int64_t to =
      std::min(range_size_ - start, room + static_cast<int64_t>(at_most_rule_.pattern.size()));
  look_.resize(static_cast<std::size_t>(to - from));
  std::size_t got = look_.empty() ? 0 : source_.Read(start + from, look_.data(), look_.size());
  if (got < look_.size()) {
    range_size_ = start + from + static_cast<int64_t>(got);
    ended_early_ = true;
    if (range_size_ - start <= room) {
      piece.end = range_size_;
      return;
    }
  }
  AtMostBreak decision =
      DecideAtMost(at_most_rule_, room, look_.data(), from, static_cast<int64_t>(got));
  piece.end = start + decision.end;
  piece.not_matched = decision.not_matched;
  // What the closing hints go by, as the steps note it of a search.
  piece.met_string = !decision.not_matched;
  piece.met_line_feed =
      decision.not_matched && rule_.notes_lone_lf && HoldsLineFeed(look_.data(), got);
}

BreakPlanner::Block BreakPlanner::BlockAt(int64_t offset, int64_t search_from) const {
  Block b;
  b.index = offset / kBlock;
  b.start = b.index * kBlock;
  b.size = std::min(kBlock, range_size_ - b.start);
  b.first = std::max<int64_t>(0, search_from - b.start);
  return b;
}

// The end of the last block the search reaches from the boundary: each
// block after the first is searched while the bytes searched before it are
// within the limit.
int64_t BreakPlanner::ReachEnd(int64_t boundary) const {
  double search_limit = rule_.search_limit.Value();
  int64_t first_end = std::min(range_size_, BlockStartOf(boundary) + kBlock);
  if (search_limit >= static_cast<double>(range_size_ - boundary)) return range_size_;
  if (search_limit < 0) return first_end;
  // The limit is not negative here: its whole part is its floor.
  int64_t last = boundary + static_cast<int64_t>(search_limit);
  return std::max(first_end, std::min(range_size_, BlockStartOf(last) + kBlock));
}

bool BreakPlanner::ProbeByte(int64_t offset) {
  if (offset >= range_size_) return false;
  if (offset >= window_start_ && offset < window_start_ + window_size_) return true;
  uint8_t byte;
  if (source_.Read(offset, &byte, 1) == 1) return true;
  range_size_ = offset;
  ended_early_ = true;
  return false;
}

bool BreakPlanner::LoadWindow(int64_t offset) {
  window_start_ = BlockStartOf(offset);
  std::size_t want = static_cast<std::size_t>(
      std::min<int64_t>(static_cast<int64_t>(window_.size()), range_size_ - window_start_));
  std::size_t got = source_.Read(window_start_, window_.data(), want);
  window_size_ = static_cast<int64_t>(got);
  if (got < want) {
    range_size_ = window_start_ + window_size_;
    ended_early_ = true;
  }
  return window_start_ + window_size_ > offset;
}

// The first place in [from, to) where the return string starts by the
// search's rules; -1 when there is none.
int64_t BreakPlanner::FindMatch(int64_t from, int64_t to) {
  met_line_feed_ = false;
  if (pattern_.empty()) return -1;
  int64_t at = from;
  while (at < std::min(to, range_size_)) {
    bool covered = at >= window_start_ && at < window_start_ + window_size_;
    if (!covered && !LoadWindow(at)) break;
    int64_t stop = std::min({to, range_size_, window_start_ + window_size_});
    int64_t found = FindInWindow(at, stop);
    if (found >= 0) return found;
    if (rule_.notes_lone_lf && !met_line_feed_) {
      const uint8_t* base = window_.data() - window_start_;
      met_line_feed_ = HoldsLineFeed(base + at, static_cast<std::size_t>(stop - at));
    }
    at = stop;
  }
  return -1;
}

int64_t BreakPlanner::FindInWindow(int64_t from, int64_t to) {
  const uint8_t* base = window_.data() - window_start_;
  const uint8_t* end = base + to;
  uint8_t first = static_cast<uint8_t>(pattern_[0]);
  bool both = ignore_case_ && IsLetter(first);
  uint8_t upper = both ? Fold(first) : first;
  uint8_t lower = both ? static_cast<uint8_t>(upper + 32) : first;
  const uint8_t* next_upper = Next(base + from, end, upper);
  const uint8_t* next_lower = both ? Next(base + from, end, lower) : end;
  for (;;) {
    const uint8_t* hit = std::min(next_upper, next_lower);
    if (hit == end) return -1;
    int64_t at = hit - base;
    if (ConfirmAt(at)) return at;
    if (hit == next_upper) next_upper = Next(hit + 1, end, upper);
    if (hit == next_lower) next_lower = Next(hit + 1, end, lower);
  }
}

// The whole string matches at `at` within its logical block, or matches
// every byte up to the end of a full block, whose next block may hold the
// rest.
bool BreakPlanner::ConfirmAt(int64_t at) const {
  const uint8_t* base = window_.data() - window_start_;
  int64_t block_end = std::min(BlockStartOf(at) + kBlock, range_size_);
  bool full = block_end - BlockStartOf(at) == kBlock;
  for (std::size_t k = 1; k < pattern_.size(); ++k) {
    int64_t i = at + static_cast<int64_t>(k);
    if (i >= block_end) return full;
    uint8_t b = base[i];
    uint8_t p = static_cast<uint8_t>(pattern_[k]);
    if (ignore_case_ ? Fold(b) != Fold(p) : b != p) return false;
  }
  return true;
}

// The search from the boundary decides on one block: the block of the first
// match within the blocks the search reaches, or else the last of them. The
// blocks before it were searched through without a match within the limit,
// so the steps went on past each of them.
void BreakPlanner::Search(int64_t boundary, PieceBreak& piece) {
  int64_t match = FindMatch(boundary, ReachEnd(boundary));
  if (range_size_ <= boundary) {
    piece.end = range_size_;
    return;
  }
  Block last = BlockAt(match >= 0 ? match : ReachEnd(boundary) - 1, boundary);
  BlockSearch block;
  block.match = match >= 0 ? static_cast<int32_t>(match - last.start + 1) : 0;
  block.first = static_cast<int32_t>(last.first);
  block.bytes = static_cast<int32_t>(last.size);
  block.searched = Real(std::max<int64_t>(0, last.start - boundary));
  BreakDecision decision = DecideBreak(rule_, block);
  // The search reaches past a block without a match only while the limit
  // allows, so a block that it would go on from is the range's last: the
  // piece ends with that block's bytes, as the steps end it there.
  int64_t at = last.start + last.first;
  piece.end = at + decision.write_count;
  piece.not_matched = decision.not_matched;
  piece.met_string = match >= 0;
  piece.met_line_feed = match < 0 && met_line_feed_;
  if (!debug_) return;
  piece.boundary = boundary;
  piece.passed_first = boundary / kBlock;
  piece.passed_last = last.index;
  piece.lines.push_back({at, PathLine(rule_, block, decision)});
  piece.lines.push_back({at, FlagLine("2 ", decision.not_matched)});
}

}  // namespace vorn
