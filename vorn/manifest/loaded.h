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

struct LoadedManifest {
  std::string shown_name;  // as the user typed it
  std::string path;        // its host path
  Manifest manifest;
  std::vector<std::string> piece_paths;
  std::vector<PieceFault> faults;  // one per piece
};

// A line of the run's own output on standard output, whole whatever its
// length (the console's screen would wrap it).
void SayLine(const std::string& line);

// Reads and checks the manifest the user named. May end the run: a file
// error through the error reporter, a file that is not a manifest with one
// message and exit code 1.
LoadedManifest LoadManifest(Console& console, const std::string& typed_name);

// Opens each piece and compares its length with the record; the faults
// found. True when every piece is there with its length.
bool LookAtPieces(LoadedManifest& loaded);

// Queues the hash of each piece found whole so far and the range's over
// all of them; the job numbers, the range's last.
std::vector<std::size_t> QueueHashes(const LoadedManifest& loaded, HashPool& pool);

// Waits for the hashes (Ctrl-C ends the run) and marks each piece whose
// digest differs, or that could not be read, as changed or unreadable.
// True when the range's digest matches too.
bool CompareHashes(Console& console, LoadedManifest& loaded, HashPool& pool,
                   const std::vector<std::size_t>& jobs);

// "NAME: OK" or "NAME: FAILED reason".
std::string PieceLine(const LoadedManifest& loaded, std::size_t k);

}  // namespace vorn
