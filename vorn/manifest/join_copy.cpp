// The join's copy of the pieces into its output, checked as it goes: what
// a join puts in place is the very bytes it checked, read back from the
// output it wrote, never from a second open of a piece.
#include "vorn/manifest/join_copy.h"

#include <algorithm>
#include <vector>

#include "vorn/base/way_out.h"
#include "vorn/console/frame.h"
#include "vorn/console/messages.h"
#include "vorn/console/progress_line.h"
#include "vorn/fileio/copy.h"
#include "vorn/fileio/errors.h"
#include "vorn/fileio/handles.h"
#include "vorn/manifest/files.h"
#include "vorn/manifest/hash_pool.h"
#include "vorn/manifest/sha256.h"

namespace vorn {
namespace {

// One request to the copier of a join, as a split's copy makes them; the
// range's hash follows the copy a request behind.
constexpr int64_t kJoinChunk = int64_t{8} << 20;
// Reads of a piece's header, which is seldom more than a line.
constexpr std::size_t kHeaderChunk = std::size_t{64} << 10;

void PollKeys(Console& console) {
  while (console.KeyPressed()) PollKeyboard(console);
}

// What the join knows while it copies.
struct JoinCopy {
  JoinCopy(Console& c, const LoadedManifest& l, int o, const std::string& s)
      : console(c), loaded(l), out(o), shown(s), range(o) {
    for (const ManifestPiece& piece : l.manifest.pieces) {
      total += piece.bytes;
      piece_ends.push_back(total);
    }
  }

  Console& console;
  const LoadedManifest& loaded;
  int out;
  const std::string& shown;
  TrailingHash range;  // the whole output's digest
  HashPool pool{HashPool::ThreadsToUse()};
  int64_t written = 0;              // the output's bytes so far
  int64_t total = 0;                // the range's bytes, which the output will hold
  std::vector<int64_t> piece_ends;  // where each piece's bytes end in the output
  std::vector<std::size_t> jobs;    // each piece's digest, as queued
};

// Draws how far the join is, when it is time: the output's bytes both
// written and hashed, and the piece they have reached.
void ShowJoinProgress(JoinCopy& join) {
  ProgressLine& line = CheckProgressLine();
  if (!line.Due() || join.piece_ends.empty()) return;
  int64_t done = std::min(join.range.Hashed(), join.written);
  auto reached = std::upper_bound(join.piece_ends.begin(), join.piece_ends.end(), done);
  if (reached == join.piece_ends.end()) --reached;
  const ManifestPiece& piece = join.loaded.manifest.pieces[reached - join.piece_ends.begin()];
  line.Draw(JoiningProgress(piece.name, done, join.total));
}

// Hashes `length` bytes from `offset` of the file on `handle` into `hash`;
// false when they could not all be read.
bool HashBytes(int handle, int64_t offset, int64_t length, Sha256& hash) {
  std::vector<uint8_t> buffer(
      static_cast<std::size_t>(std::min<int64_t>(length, static_cast<int64_t>(kHeaderChunk))));
  for (int64_t done = 0; done < length;) {
    std::size_t want = static_cast<std::size_t>(
        std::min<int64_t>(length - done, static_cast<int64_t>(buffer.size())));
    int16_t error = 0;
    std::size_t got = HandleReadAt(handle, offset + done, buffer.data(), want, error);
    if (error != 0 || got == 0) return false;
    hash.Update(buffer.data(), got);
    done += static_cast<int64_t>(got);
  }
  return true;
}

// Moves the piece's bytes of the range, which follow its header, to the end
// of the output; false when the piece held fewer of them than recorded.
bool CopyRangeBytes(JoinCopy& join, int piece, const ManifestPiece& record) {
  FileCopier copier(piece);
  for (int64_t done = 0; done < record.bytes;) {
    CopyStop stop = CopyStop::kNone;
    int16_t error = 0;
    int64_t moved = copier.Copy(record.header + done, join.out,
                                std::min(record.bytes - done, kJoinChunk), stop, error);
    if (moved == 0) {
      if (stop == CopyStop::kOutOfSpace)
        EndRunWith(join.console, {DiskFull(join.shown)}, LinesTo::kStandardOutput);
      if (stop == CopyStop::kReadError) ReportDosError(join.console, error);
      return false;
    }
    done += moved;
    join.written += moved;
    join.range.Reached(join.written);
    PollKeys(join.console);
    ShowJoinProgress(join);
  }
  return true;
}

// The rest of the piece's file, beside the bytes copied: its length, its
// end mark, and the header it begins with, whose bytes begin the digest of
// the piece's file in `job`.
PieceFault LookAtRest(int piece, const ManifestPiece& record, HashJob& job) {
  int16_t error = 0;
  Real length = HandleSeek(piece, Real(), kOriginEnd, error);
  if (error != 0) return PieceFault::kUnreadable;
  if (length != Real(record.FileLength())) return PieceFault::kWrongLength;
  if (record.end_mark) {
    uint8_t mark = 0;
    std::size_t got = HandleReadAt(piece, record.header + record.bytes, &mark, 1, error);
    if (error != 0) return PieceFault::kUnreadable;
    if (got != 1) return PieceFault::kWrongLength;
    if (mark != kManifestEndMark) return PieceFault::kChanged;
  }
  if (record.header > 0) {
    job.begun = std::make_unique<Sha256>();
    if (!HashBytes(piece, 0, record.header, *job.begun)) return PieceFault::kUnreadable;
  }
  return PieceFault::kNone;
}

// Copies one piece through one open of its file and queues the digest of
// that file made again: its own header, then its range bytes as the output
// holds them, then the end mark. The fault found in the file, kNone when it
// was copied whole.
PieceFault CopyPiece(JoinCopy& join, std::size_t k, bool& copied) {
  const Manifest& m = join.loaded.manifest;
  const ManifestPiece& record = m.pieces[k];
  int16_t error = 0;
  // A piece rebuilt from the recovery data is read from its rebuilt file.
  int rebuilt = join.loaded.rebuilt.empty() ? 0 : join.loaded.rebuilt[k];
  int piece = rebuilt != 0 ? rebuilt : OpenExactForReading(join.loaded.piece_paths[k], error);
  copied = false;
  if (piece == 0) return FaultOfOpen(error);
  int64_t start = join.written;
  copied = CopyRangeBytes(join, piece, record);
  HashJob job;
  PieceFault fault = copied ? LookAtRest(piece, record, job) : PieceFault::kWrongLength;
  if (rebuilt == 0) HandleClose(piece, error);
  job.segments.push_back({"", join.out, start, record.bytes});
  job.end_mark = record.end_mark;
  join.jobs.push_back(fault == PieceFault::kNone ? join.pool.Add(std::move(job))
                                                 : PieceHashJobs::kNoJob);
  return fault;
}

// A hash of the output that failed is a failed read, not a piece's fault.
void ReportReadFailure(Console& console, const HashResult& result) {
  ReportDosError(console, result.error);
  if (result.ended_early) ReportDosError(console, kReadFault);
}

}  // namespace

bool CopyCheckedPieces(Console& console, LoadedManifest& loaded, int out,
                       const std::string& shown) {
  JoinCopy join(console, loaded, out, shown);
  for (std::size_t k = 0; k < loaded.faults.size(); ++k) {
    bool copied = false;
    PieceFault fault = CopyPiece(join, k, copied);
    if (!copied) {
      // The output cannot be whole: every other piece is judged by its
      // file, so that one run names them all.
      CheckPieceFiles(console, loaded);
      if (loaded.faults[k] == PieceFault::kNone) loaded.faults[k] = fault;
      return false;
    }
    loaded.faults[k] = fault;
  }
  auto poll = [&join] {
    PollKeys(join.console);
    ShowJoinProgress(join);
  };
  HashResult range = join.range.Finish(poll);
  join.pool.WaitAll(poll);
  ReportReadFailure(console, range);
  for (std::size_t k = 0; k < loaded.faults.size(); ++k) {
    if (join.jobs[k] == PieceHashJobs::kNoJob) continue;
    const HashResult& result = join.pool.Result(join.jobs[k]);
    ReportReadFailure(console, result);
    if (result.digest != loaded.manifest.pieces[k].digest) loaded.faults[k] = PieceFault::kChanged;
  }
  return range.digest == loaded.manifest.range_digest;
}

}  // namespace vorn
