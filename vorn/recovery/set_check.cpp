// The recovery files a manifest lists, checked for --verify, --join and
// --repair, and the rebuild of the bad pieces from them.
#include "vorn/recovery/set_check.h"

#include <algorithm>
#include <map>

#include "vorn/console/frame.h"
#include "vorn/console/messages.h"
#include "vorn/fileio/copy.h"
#include "vorn/fileio/handles.h"
#include "vorn/manifest/files.h"
#include "vorn/manifest/hash_pool.h"
#include "vorn/recovery/rebuild.h"

namespace vorn::recovery {
namespace {

// The directory part of a host path, as the manifest's pieces' paths are
// made after it.
std::string DirectoryPart(const std::string& path) {
  // The separator stays in the result, so a name can be appended as it is: "out/set.vm" gives
  // "out/", "C:set.vm" gives "C:", and a bare name gives an empty string, which leaves the name
  // relative.
  std::size_t last = path.find_last_of("/\\:");
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

// Handed as the poll callback to the hash pool and to Rebuild; it drains every waiting key on each
// call, so keys don't pile up during a long run.
void PollKeys(Console& console) {
  while (console.KeyPressed()) PollKeyboard(console);
}

// Each piece's place among the set's slices, when the set holds exactly
// the manifest's pieces, each of its recorded length.
bool PlacePieces(const Manifest& m, const par2::RecoverySet& set, std::vector<uint32_t>& places) {
  // Equal counts, with every piece found below, rule out extra files in the set as long as the
  // piece names are distinct.
  if (set.files.size() != m.pieces.size()) return false;
  std::map<std::string, uint32_t> by_name;
  // emplace keeps the first index of a repeated name, so a later file with that name can't
  // displace it.
  for (std::size_t k = 0; k < set.files.size(); ++k)
    by_name.emplace(set.files[k].name, static_cast<uint32_t>(k));
  places.clear();
  for (const ManifestPiece& piece : m.pieces) {
    auto found = by_name.find(piece.name);
    // On this return `places` may be partly filled, so callers go by describes_pieces before
    // indexing it.
    if (found == by_name.end() ||
        set.files[found->second].length != static_cast<uint64_t>(piece.FileLength()))
      return false;
    places.push_back(found->second);
  }
  return true;
}

}  // namespace

// Works in two passes: every listed file is opened, measured and queued for hashing, then the
// files whose digest matched are parsed together as one set. The vectors filled per file stay
// parallel to m.recovery, failed files included.
RecoveryCheck CheckRecoveryFiles(Console& console, const LoadedManifest& loaded) {
  RecoveryCheck check;
  const Manifest& m = loaded.manifest;
  std::string dir = DirectoryPart(loaded.path);
  HashPool pool(HashPool::ThreadsToUse());
  std::vector<std::size_t> jobs;
  std::vector<PieceFault> opened;
  for (const ManifestRecoveryFile& file : m.recovery) {
    check.paths.push_back(dir + file.name);
    int16_t error = 0;
    int handle = OpenExactForReading(check.paths.back(), error);
    // Seeking to the end gives the length the hash job needs. When the open failed, the seek and
    // close are skipped, so `error` still holds the open's own error for FaultOfOpen.
    Real length = handle != 0 ? HandleSeek(handle, Real(), kOriginEnd, error) : Real();
    if (handle != 0) HandleClose(handle, error);
    opened.push_back(handle == 0 ? FaultOfOpen(error) : PieceFault::kNone);
    HashJob job;
    job.segments.push_back({check.paths.back(), 0, 0, length.Trunc64()});
    // kNoJob holds the place of a file that didn't open, keeping jobs[k] in step with recovery
    // file k; its result isn't asked for, as opened[k] already has a fault.
    jobs.push_back(handle == 0 ? PieceHashJobs::kNoJob : pool.Add(std::move(job)));
  }
  pool.WaitAll([&] { PollKeys(console); });
  std::vector<std::string> whole;
  std::vector<std::size_t> whole_index;
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    PieceFault fault = opened[k];
    if (fault == PieceFault::kNone) {
      const HashResult& result = pool.Result(jobs[k]);
      if (result.error != 0 || result.ended_early)
        fault = PieceFault::kUnreadable;
      else if (result.digest != m.recovery[k].digest)
        fault = PieceFault::kChanged;
    }
    check.faults.push_back(fault);
    if (fault != PieceFault::kNone) continue;
    whole.push_back(check.paths[k]);
    // Maps an index among the intact files back to the manifest's. With file 1 of 0, 1, 2 changed,
    // this is {0, 2}, so a slice found in intact file 1 belongs to manifest file 2.
    whole_index.push_back(k);
  }
  check.read = par2::ReadRecoveryFiles(whole);
  // Slices name the files read; they are named again by the manifest's.
  for (par2::FoundSlice& slice : check.read.slices) slice.file = whole_index[slice.file];
  // A file can match its digest and still not parse as packets; it is then reported as changed
  // too.
  for (std::size_t w = 0; w < whole.size(); ++w)
    if (!check.read.parsed[w]) check.faults[whole_index[w]] = PieceFault::kChanged;
  // Spreads the parsed flags out to one per manifest file, false for those not read. This has to
  // follow the loop above, which still indexes them by intact file.
  std::vector<bool> parsed(check.paths.size(), false);
  for (std::size_t w = 0; w < whole.size(); ++w) parsed[whole_index[w]] = check.read.parsed[w];
  check.read.parsed = std::move(parsed);
  check.describes_pieces = check.read.described && PlacePieces(m, check.read.set, check.places);
  return check;
}

std::string RecoveryFileLine(const LoadedManifest& loaded, const RecoveryCheck& check,
                             std::size_t k) {
  const std::string& name = loaded.manifest.recovery[k].name;
  if (check.faults[k] == PieceFault::kNone) return PieceOk(name);
  return PieceFailed(name, FaultWords(check.faults[k]));
}

// Joins the piece faults with the set's numbering: bad pieces become lost slice places, and the
// solver picks exponents for them from those the intact files offer.
RebuildPlan PlanRebuild(const LoadedManifest& loaded, const RecoveryCheck& check) {
  RebuildPlan plan;
  for (std::size_t k = 0; k < loaded.faults.size(); ++k)
    if (loaded.faults[k] != PieceFault::kNone) plan.bad.push_back(k);
  plan.slices = check.read.slices.size();
  plan.usable = check.describes_pieces;
  // Without a matching set `places` may be empty or short, so the lookups below must not run.
  if (!plan.usable) return plan;
  std::vector<uint32_t> lost;
  // The lost places keep the order of plan.bad, which RebuildPieces relies on to pair handles with
  // the inverse's rows.
  for (std::size_t k : plan.bad) lost.push_back(check.places[k]);
  std::vector<uint32_t> offered;
  for (const par2::FoundSlice& slice : check.read.slices) offered.push_back(slice.exponent);
  plan.solution = Solve(lost, offered);
  return plan;
}

std::vector<std::string> PlanLines(const RebuildPlan& plan) {
  std::size_t bad = plan.bad.size();
  if (!plan.usable) return {RecoveryCannotRebuild(bad)};
  switch (plan.solution.solved) {
    case Solved::kYes:
      if (plan.solution.took_others) return {kSingularTookOthers, RecoveryCanRebuild(bad)};
      return {RecoveryCanRebuild(bad)};
    case Solved::kTooFew:
      // With 5 bad pieces and 3 slices this asks for 2 more. The subtraction is unsigned, so this
      // case must mean fewer slices than bad pieces.
      return {RecoveryNeedsMore(bad, bad - plan.slices)};
    case Solved::kSingular:
      return {RecoverySingular(bad)};
  }
  return {};
}

// Turns the plan into a RebuildJob. It needs a usable plan that was solved, and handles[c] must
// belong to piece plan.bad[c].
int16_t RebuildPieces(Console& console, const LoadedManifest& loaded, const RecoveryCheck& check,
                      const RebuildPlan& plan, const std::vector<int>& handles) {
  const Manifest& m = loaded.manifest;
  RebuildJob job;
  job.slice_size = check.read.set.slice_size;
  job.threads = HashPool::ThreadsToUse();
  job.inverse = plan.solution.inverse;
  for (std::size_t k = 0; k < m.pieces.size(); ++k) {
    if (loaded.faults[k] != PieceFault::kNone) continue;
    job.good.push_back({loaded.piece_paths[k], check.places[k], m.pieces[k].FileLength()});
  }
  // The chosen slices must follow the solution's order, because Rebuild takes inverse[c * k + r]
  // as the factor of chosen slice r for lost slice c. With two lost, entry 2 is row 1, column 0.
  for (uint32_t exponent : plan.solution.exponents) {
    for (const par2::FoundSlice& slice : check.read.slices) {
      if (slice.exponent != exponent) continue;
      job.chosen.push_back({check.paths[slice.file], slice.offset, exponent});
      // One source per exponent is enough; a second would shift the columns against the inverse.
      break;
    }
  }
  for (std::size_t c = 0; c < plan.bad.size(); ++c) {
    std::size_t k = plan.bad[c];
    // The length is the piece's own, so the slice's zero padding isn't written to its file; `at`
    // stays 0, the start of the file.
    job.lost.push_back({handles[c], check.places[k], m.pieces[k].FileLength()});
  }
  return Rebuild(job, [&] { PollKeys(console); });
}

// Reads the pieces back through their open handles, with an empty path in each segment, and waits
// for all the hashes before comparing.
bool RebuiltPiecesMatch(Console& console, const LoadedManifest& loaded, const RebuildPlan& plan,
                        const std::vector<int>& handles) {
  HashPool pool(HashPool::ThreadsToUse());
  std::vector<std::size_t> jobs;
  for (std::size_t c = 0; c < plan.bad.size(); ++c) {
    HashJob job;
    job.segments.push_back({"", handles[c], 0, loaded.manifest.pieces[plan.bad[c]].FileLength()});
    jobs.push_back(pool.Add(std::move(job)));
  }
  pool.WaitAll([&] { PollKeys(console); });
  for (std::size_t c = 0; c < plan.bad.size(); ++c) {
    const HashResult& result = pool.Result(jobs[c]);
    if (result.error != 0 || result.ended_early ||
        result.digest != loaded.manifest.pieces[plan.bad[c]].digest)
      return false;
  }
  return true;
}

namespace {

int16_t WriteAt(int handle, int64_t offset, const std::string& bytes) {
  int16_t error = 0;
  HandleSeek(handle, Real(offset), kOriginStart, error);
  // A short write that reports no error becomes kWriteFault; an error already reported is kept.
  if (error == 0 && HandleWriteAll(handle, bytes.data(), bytes.size(), error) != bytes.size() &&
      error == 0)
    error = kWriteFault;
  return error;
}

// The MD5 a volume's packet header carries: from its set ID on, its data
// read back from the file.
int16_t SlicePacketHash(int handle, const Md5Digest& set_id, uint32_t exponent, uint64_t slice_size,
                        Md5Digest& digest) {
  // The data is read back because Rebuild's threads write regions in no fixed order, while MD5
  // needs the bytes in sequence.
  Md5 hash;
  par2::BeginRecoverySliceHash(set_id, exponent, hash);
  AlignedBuffer buffer(FileCopier::kBufferBytes);
  for (uint64_t done = 0; done < slice_size;) {
    std::size_t want =
        static_cast<std::size_t>(std::min<uint64_t>(slice_size - done, buffer.size()));
    int16_t error = 0;
    std::size_t got = HandleReadAt(handle, static_cast<int64_t>(par2::kRecoveryDataOffset + done),
                                   buffer.data(), want, error);
    if (error != 0) return error;
    // A short read ends the run here, so a digest isn't made from part of a slice.
    if (got != want) return kReadFault;
    hash.Update(buffer.data(), got);
    done += got;
  }
  digest = hash.Finish();
  return 0;
}

}  // namespace

// A volume is made with the same Rebuild that restores pieces, by posing its recovery slice as the
// one lost slice. The order matters: the data goes in first, its hash is taken from the file, then
// the head that carries the hash is written before it, and the critical packets after it. Each
// step runs only if those before it succeeded.
int16_t RemakeRecoveryFile(Console& console, const LoadedManifest& loaded,
                           const RecoveryCheck& check, std::size_t k, int handle) {
  const par2::RecoverySet& set = check.read.set;
  const ManifestRecoveryFile& file = loaded.manifest.recovery[k];
  std::string critical = par2::CriticalPackets(set);
  if (file.exponent == ManifestRecoveryFile::kIndex) return WriteAt(handle, 0, critical);
  uint32_t exponent = static_cast<uint32_t>(file.exponent);
  RebuildJob job;
  job.slice_size = set.slice_size;
  job.threads = HashPool::ThreadsToUse();
  // A one by one inverse of 1 passes the sum through unchanged. The chosen slice has no path and
  // so starts as zeros; adding each piece times its constant to the power `exponent` gives the
  // recovery slice itself.
  job.inverse = {1};
  job.chosen.push_back({"", 0, exponent});
  // Every piece is a source here, whatever loaded.faults says, so the bad ones must already be
  // rebuilt at their paths.
  for (std::size_t p = 0; p < loaded.manifest.pieces.size(); ++p)
    job.good.push_back(
        {loaded.piece_paths[p], check.places[p], loaded.manifest.pieces[p].FileLength()});
  // The whole slice is kept, with no padding cut off, from byte 68 on: 64 of header and 4 of
  // exponent, left for the head.
  job.lost.push_back({handle, 0, static_cast<int64_t>(set.slice_size),
                      static_cast<int64_t>(par2::kRecoveryDataOffset)});
  int16_t error = Rebuild(job, [&] { PollKeys(console); });
  Md5Digest packet_hash{};
  if (error == 0)
    error = SlicePacketHash(handle, check.read.set_id, exponent, set.slice_size, packet_hash);
  if (error == 0)
    error =
        WriteAt(handle, 0,
                par2::RecoverySliceHead(check.read.set_id, set.slice_size, exponent, packet_hash));
  // For a slice size of 1000 the critical packets start at 1068, straight after the data.
  if (error == 0)
    error =
        WriteAt(handle, static_cast<int64_t>(par2::VolumeCriticalOffset(set.slice_size)), critical);
  return error;
}

// Hashes the file to its current end, so surplus bytes make the comparison fail as missing ones
// do. A failed seek, a read error or an early end also counts as no match.
bool FileMatches(Console& console, int handle, const Sha256Digest& digest) {
  int16_t error = 0;
  Real length = HandleSeek(handle, Real(), kOriginEnd, error);
  if (error != 0) return false;
  HashPool pool(1);
  HashJob job;
  job.segments.push_back({"", handle, 0, length.Trunc64()});
  std::size_t number = pool.Add(std::move(job));
  pool.WaitAll([&] { PollKeys(console); });
  const HashResult& result = pool.Result(number);
  return result.error == 0 && !result.ended_early && result.digest == digest;
}

}  // namespace vorn::recovery
