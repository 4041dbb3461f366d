// The recovery files a manifest lists, checked for --verify, --join and
// --repair: each one's digest, the set read from the intact ones, and what
// the intact recovery slices can rebuild of the bad pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vorn/console/console.h"
#include "vorn/manifest/loaded.h"
#include "vorn/recovery/par2_read.h"
#include "vorn/recovery/solver.h"

namespace vorn::recovery {

struct RecoveryCheck {
  std::vector<std::string> paths;  // of the manifest's recovery files
  std::vector<PieceFault> faults;  // one per file: its digest, or its packets
  par2::ReadSet read;              // from the files found whole
  // Each piece's place in the set's slices, when the set describes the
  // manifest's pieces (every one of them, by name and length, and no other).
  bool describes_pieces = false;
  std::vector<uint32_t> places;
};

// Hashes each recovery file the manifest lists and reads the set from
// those whose digest matches (Ctrl-C ends the run).
RecoveryCheck CheckRecoveryFiles(Console& console, const LoadedManifest& loaded);

// "NAME: OK" or "NAME: FAILED reason" of recovery file k.
std::string RecoveryFileLine(const LoadedManifest& loaded, const RecoveryCheck& check,
                             std::size_t k);

// What can be done for the bad pieces.
struct RebuildPlan {
  std::vector<std::size_t> bad;  // the pieces, in manifest order
  bool usable = false;           // the set describes the pieces
  Solution solution;             // for `bad`, when usable
  std::size_t slices = 0;        // the intact recovery slices
};

RebuildPlan PlanRebuild(const LoadedManifest& loaded, const RecoveryCheck& check);

// The lines that say what the plan can do: that it can rebuild the bad
// pieces, or why not (how many more recovery slices it would need); with
// the line that other slices were taken where the first gave a singular
// system.
std::vector<std::string> PlanLines(const RebuildPlan& plan);

// Rebuilds the plan's bad pieces into the files open on `handles` (one per
// bad piece, new and empty), on threads of their own (Ctrl-C ends the
// run). 0 or the error number of a read or write that failed.
int16_t RebuildPieces(Console& console, const LoadedManifest& loaded, const RecoveryCheck& check,
                      const RebuildPlan& plan, const std::vector<int>& handles);

// Hashes each rebuilt piece's file, open on its handle, and compares it
// with the manifest: true when all match.
bool RebuiltPiecesMatch(Console& console, const LoadedManifest& loaded, const RebuildPlan& plan,
                        const std::vector<int>& handles);

// Makes recovery file k of the manifest again from the pieces, now whole,
// into the new, empty file open on `handle`, as vorn writes it: the index's
// critical packets, or a volume's recovery slice packet and then those
// (Ctrl-C ends the run). 0 or the error number of a read or write that
// failed; the caller compares its digest with the manifest's.
int16_t RemakeRecoveryFile(Console& console, const LoadedManifest& loaded,
                           const RecoveryCheck& check, std::size_t k, int handle);

// The SHA-256 of the file open on `handle`, compared with `digest`.
bool FileMatches(Console& console, int handle, const Sha256Digest& digest);

}  // namespace vorn::recovery
