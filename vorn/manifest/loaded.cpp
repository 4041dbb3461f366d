// A manifest read from its file for --verify and --join, with its pieces'
// host paths and the first look at each piece: there, and of its length.
#include "vorn/manifest/loaded.h"

#include <algorithm>

#include "vorn/base/way_out.h"
#include "vorn/console/frame.h"
#include "vorn/console/messages.h"
#include "vorn/console/progress_line.h"
#include "vorn/fileio/copy.h"
#include "vorn/fileio/errors.h"
#include "vorn/fileio/handles.h"
#include "vorn/fileio/names.h"
#include "vorn/manifest/files.h"

namespace vorn {
namespace {

// A manifest holds a few lines a piece; a file longer than this is none.
constexpr int64_t kLongestManifest = int64_t{32} << 20;

std::string ReadWholeFile(Console& console, const std::string& typed_name,
                          const std::string& shown) {
  int16_t error = 0;
  int handle = HandleOpen(typed_name, kReadOnly, error);
  ReportDosError(console, error);
  Real size = HandleSeek(handle, Real(), kOriginEnd, error);
  ReportDosError(console, error);
  if (size > Real(kLongestManifest))
    EndRunWith(console, {NotAManifest(shown, "it is too long")}, LinesTo::kStandardOutput);
  std::string text(static_cast<std::size_t>(size.Trunc64()), '\0');
  std::size_t got = text.empty() ? 0 : HandleReadAt(handle, 0, text.data(), text.size(), error);
  ReportDosError(console, error);
  text.resize(got);
  HandleClose(handle, error);
  return text;
}

// The directory part of a host path: up to its last separator, either
// slash or a drive's colon, as the pieces' names were made after it.
std::string DirectoryPart(const std::string& path) {
  std::size_t last = path.find_last_of("/\\:");
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

PieceFault LookAtPiece(const std::string& path, const ManifestPiece& piece) {
  int16_t error = 0;
  int handle = OpenExactForReading(path, error);
  if (handle == 0) return FaultOfOpen(error);
  Real length = HandleSeek(handle, Real(), kOriginEnd, error);
  HandleClose(handle, error);
  if (length != Real(piece.FileLength())) return PieceFault::kWrongLength;
  return PieceFault::kNone;
}

// Draws how far the hashes are, when it is time: the bytes hashed of every
// job, and the piece the first job still at work reads (the range's job
// reads every piece in turn, and goes first).
void ShowHashProgress(const LoadedManifest& loaded, HashPool& pool, const PieceHashJobs& jobs) {
  ProgressLine& line = CheckProgressLine();
  if (!line.Due()) return;
  HashProgress progress = pool.Progress();
  if (progress.job == HashProgress::kNoJob) return;
  std::size_t piece = progress.segment;
  if (progress.job != jobs.range) {
    auto own = std::find(jobs.pieces.begin(), jobs.pieces.end(), progress.job);
    if (own == jobs.pieces.end()) return;
    piece = static_cast<std::size_t>(own - jobs.pieces.begin());
  }
  if (piece >= loaded.manifest.pieces.size()) return;
  line.Draw(CheckingProgress(loaded.manifest.pieces[piece].name, progress.hashed, progress.total));
}

}  // namespace

const char* FaultWords(PieceFault fault) {
  switch (fault) {
    case PieceFault::kMissing:
      return "missing";
    case PieceFault::kWrongLength:
      return "wrong length";
    case PieceFault::kChanged:
      return "changed";
    case PieceFault::kUnreadable:
      return "unreadable";
    default:
      return "";
  }
}

PieceFault FaultOfOpen(int16_t error) {
  return error == kFileNotFound || error == kPathNotFound ? PieceFault::kMissing
                                                          : PieceFault::kUnreadable;
}

LoadedManifest LoadManifest(Console& console, const std::string& typed_name) {
  LoadedManifest loaded;
  loaded.shown_name = typed_name;
  loaded.path = ResolveName(typed_name);
  std::string text = ReadWholeFile(console, typed_name, typed_name);
  std::string reason;
  if (!ReadManifest(text, loaded.manifest, reason))
    EndRunWith(console, {NotAManifest(typed_name, reason)}, LinesTo::kStandardOutput);
  std::string dir = DirectoryPart(loaded.path);
  for (const ManifestPiece& piece : loaded.manifest.pieces)
    loaded.piece_paths.push_back(dir + piece.name);
  for (const ManifestRecoveryFile& file : loaded.manifest.recovery)
    loaded.recovery_paths.push_back(dir + file.name);
  loaded.faults.assign(loaded.manifest.pieces.size(), PieceFault::kNone);
  loaded.rebuilt.assign(loaded.manifest.pieces.size(), 0);
  return loaded;
}

bool LookAtPieces(LoadedManifest& loaded) {
  bool whole = true;
  for (std::size_t k = 0; k < loaded.faults.size(); ++k) {
    loaded.faults[k] = LookAtPiece(loaded.piece_paths[k], loaded.manifest.pieces[k]);
    whole = whole && loaded.faults[k] == PieceFault::kNone;
  }
  return whole;
}

PieceHashJobs QueueHashes(const LoadedManifest& loaded, HashPool& pool) {
  PieceHashJobs jobs;
  bool whole = true;
  for (PieceFault fault : loaded.faults) whole = whole && fault == PieceFault::kNone;
  // The range's hash is the slowest job, and the only one that cannot be
  // shared out: it goes first. A piece's header is not the range's. It is
  // made only where every piece is whole: otherwise it cannot match, and
  // no verdict waits for it.
  if (whole) {
    HashJob range;
    for (std::size_t k = 0; k < loaded.faults.size(); ++k) {
      const ManifestPiece& piece = loaded.manifest.pieces[k];
      range.segments.push_back({loaded.piece_paths[k], 0, piece.header, piece.bytes});
    }
    jobs.range = pool.Add(std::move(range));
  }
  for (std::size_t k = 0; k < loaded.faults.size(); ++k) {
    if (loaded.faults[k] != PieceFault::kNone) {
      jobs.pieces.push_back(PieceHashJobs::kNoJob);
      continue;
    }
    HashJob job;
    job.segments.push_back({loaded.piece_paths[k], 0, 0, loaded.manifest.pieces[k].FileLength()});
    jobs.pieces.push_back(pool.Add(std::move(job)));
  }
  return jobs;
}

void JudgePiece(LoadedManifest& loaded, std::size_t k, const HashResult& result) {
  if (result.error != 0 || result.ended_early) {
    loaded.faults[k] = result.ended_early ? PieceFault::kWrongLength : PieceFault::kUnreadable;
  } else if (result.digest != loaded.manifest.pieces[k].digest) {
    loaded.faults[k] = PieceFault::kChanged;
  }
}

bool CompareHashes(Console& console, LoadedManifest& loaded, HashPool& pool,
                   const PieceHashJobs& jobs) {
  pool.WaitAll([&] {
    while (console.KeyPressed()) PollKeyboard(console);
    ShowHashProgress(loaded, pool, jobs);
  });
  for (std::size_t k = 0; k < jobs.pieces.size(); ++k)
    if (jobs.pieces[k] != PieceHashJobs::kNoJob) JudgePiece(loaded, k, pool.Result(jobs.pieces[k]));
  if (jobs.range == PieceHashJobs::kNoJob) return false;
  const HashResult& range = pool.Result(jobs.range);
  return range.error == 0 && !range.ended_early && range.digest == loaded.manifest.range_digest;
}

bool CheckPieceFiles(Console& console, LoadedManifest& loaded) {
  LookAtPieces(loaded);
  HashPool pool(HashPool::ThreadsToUse());
  PieceHashJobs jobs = QueueHashes(loaded, pool);
  return CompareHashes(console, loaded, pool, jobs);
}

std::string PieceLine(const LoadedManifest& loaded, std::size_t k) {
  const std::string& name = loaded.manifest.pieces[k].name;
  if (loaded.faults[k] == PieceFault::kNone) return PieceOk(name);
  return PieceFailed(name, FaultWords(loaded.faults[k]));
}

}  // namespace vorn
