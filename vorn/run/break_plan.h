// Where each piece ends, decided from the logical blocks the rules look at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vorn/fileio/copy.h"
#include "vorn/run/at_most.h"
#include "vorn/run/break_rule.h"
#include "vorn/run/records.h"

namespace vorn {

// Where the range's bytes come from. Offsets count from the range's first
// byte.
class RangeSource {
 public:
  virtual ~RangeSource() = default;
  // Reads up to count bytes at offset into buffer. Fewer bytes mean that
  // the range's bytes end there (the input ended early, or could not be
  // read from there on).
  virtual std::size_t Read(int64_t offset, uint8_t* buffer, std::size_t count) = 0;
};

// A diagnostic line of the search and the offset of the range up to which
// the piece's bytes are written before the line is.
struct DiagnosticLine {
  int64_t at;
  std::string text;
};

// One piece: the offset past its last byte, whether the search gave up, and
// the diagnostic lines of its search, in their order.
struct PieceBreak {
  int64_t end = 0;
  bool not_matched = false;
  // What the piece's search met, as the steps note it: the return string
  // (within the limit or past it), or else, with CR LF for the return
  // string, an LF in the bytes it looked at.
  bool met_string = false;
  bool met_line_feed = false;
  // The blocks passed_first to passed_last - 1 were searched from `boundary`
  // on without a match; each has its pair of lines at the first byte it
  // searched. Kept as a run, so that a search through millions of blocks
  // holds no line in memory.
  int64_t boundary = 0;
  int64_t passed_first = 0;
  int64_t passed_last = 0;
  // The lines of the block where the search stopped.
  std::vector<DiagnosticLine> lines;

  std::size_t LineCount() const;
  // Line k of LineCount(): the passed blocks' pairs, then `lines`.
  DiagnosticLine Line(std::size_t k) const;
};

// Decides the pieces' ends as the copy's steps do, block by block through
// the range in 4096-byte logical blocks counted from its first byte: the
// fill up to the piece size, then the search, in the block that holds the
// boundary and each further block the search limit lets it reach. Only
// the blocks the search scans are read, a window of whole blocks at a time.
class BreakPlanner {
 public:
  // The bytes of one read of the search; whole logical blocks.
  static constexpr std::size_t kWindowBytes = std::size_t{1} << 20;
  // The same for an input in an object store, where every byte read
  // crosses the network: a search that meets its string soon reads little.
  static constexpr std::size_t kRemoteWindowBytes = std::size_t{64} << 10;

  // A window of other than kWindowBytes (whole blocks) is for tests.
  BreakPlanner(const RunSettings& settings, const RunState& state, RangeSource& source,
               std::size_t window_bytes = kWindowBytes);

  // The piece that starts at `start` (before RangeSize()). Its end is at
  // most RangeSize(), which shrinks when the source ends early; an end at
  // `start` means that no byte is left for a piece.
  PieceBreak NextBreak(int64_t start);

  int64_t RangeSize() const { return range_size_; }
  // True once the source held fewer bytes than the range.
  bool EndedEarly() const { return ended_early_; }

 private:
  struct Block {
    int64_t index;
    int64_t start;
    int64_t size;
    int64_t first;  // the first byte the search looks at, from the block's start
  };

  Block BlockAt(int64_t offset, int64_t search_from) const;
  int64_t ReachEnd(int64_t boundary) const;
  bool ProbeByte(int64_t offset);
  bool LoadWindow(int64_t offset);
  int64_t FindMatch(int64_t from, int64_t to);
  int64_t FindInWindow(int64_t from, int64_t to);
  int64_t FindFirstByte(const uint8_t* p, int64_t count) const;
  bool ConfirmAt(int64_t at) const;
  void Search(int64_t boundary, PieceBreak& piece);
  void CapPiece(int64_t start, PieceBreak& piece);

  bool search_;
  // --at-most: the pieces end by its rule, each within its room; the
  // header every piece after the first begins with is the run's, found
  // once the planner is made.
  bool at_most_;
  AtMostRule at_most_rule_;
  const RunSettings& settings_;
  const std::string& header_;
  std::vector<uint8_t> look_;
  double piece_size_;
  BreakRule rule_;
  std::string pattern_;
  bool ignore_case_;
  bool debug_;
  RangeSource& source_;
  int64_t range_size_;
  bool ended_early_ = false;
  AlignedBuffer window_;
  int64_t window_start_ = 0;
  int64_t window_size_ = 0;
  // The bytes FindMatch has looked at without a match held an LF.
  bool met_line_feed_ = false;
};

}  // namespace vorn
