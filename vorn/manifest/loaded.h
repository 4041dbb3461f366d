// A manifest read from its file for --verify and --join, with its pieces'
// host paths and the first look at each piece: there, and of its length.
#pragma once

#include <string>
#include <vector>

#include "vorn/console/console.h"
#include "vorn/manifest/format.h"
#include "vorn/manifest/hash_pool.h"

namespace vorn {

// Why a piece is not whole, in the words --verify writes after "FAILED".
enum class PieceFault { kNone, kMissing, kWrongLength, kChanged, kUnreadable };
const char* FaultWords(PieceFault fault);
// The fault of a piece that could not be opened, by the open's error number.
PieceFault FaultOfOpen(int16_t error);

struct LoadedManifest {
  std::string shown_name;  // as the user typed it
  std::string path;        // its host path
  Manifest manifest;
  std::vector<std::string> piece_paths;
  std::vector<std::string> recovery_paths;  // of the recovery files it lists
  std::vector<PieceFault> faults;           // one per piece
  // One per piece: the handle of the file it was rebuilt into from the
  // recovery data, which the join reads in its place, or 0.
  std::vector<int> rebuilt;
};

// Reads and checks the manifest the user named. May end the run: a file
// error through the error reporter, a file that is not a manifest with one
// message and exit code 1.
LoadedManifest LoadManifest(Console& console, const std::string& typed_name);

// Opens each piece and compares its length with the record; the faults
// found. True when every piece is there with its length.
bool LookAtPieces(LoadedManifest& loaded);

// The hash jobs of a check of the pieces' files: one per piece, kNoJob for
// a piece already found not whole, and the range's when none was.
struct PieceHashJobs {
  static constexpr std::size_t kNoJob = static_cast<std::size_t>(-1);
  std::vector<std::size_t> pieces;
  std::size_t range = kNoJob;
};

// Queues the hash of each piece found whole so far, and the range's over
// all of them when every piece was.
PieceHashJobs QueueHashes(const LoadedManifest& loaded, HashPool& pool);

// Waits for the hashes (Ctrl-C ends the run) and marks each piece whose
// digest differs, or that could not be read, as changed or unreadable.
// True when the range was hashed and its digest matches too.
bool CompareHashes(Console& console, LoadedManifest& loaded, HashPool& pool,
                   const PieceHashJobs& jobs);

// The check --verify makes: each piece looked at, each one found whole
// hashed, and the range when every piece was; the faults found. True when
// the range's digest matches too.
bool CheckPieceFiles(Console& console, LoadedManifest& loaded);

// Marks piece k as its hash found it: unreadable, wrong length (it held
// fewer bytes than recorded) or changed, or leaves it be.
void JudgePiece(LoadedManifest& loaded, std::size_t k, const HashResult& result);

// "NAME: OK" or "NAME: FAILED reason".
std::string PieceLine(const LoadedManifest& loaded, std::size_t k);

}  // namespace vorn
