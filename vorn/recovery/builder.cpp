// The recovery set of a split (--recovery=N): every piece file one input
// slice, N recovery slices summed while the pieces are hashed, each in the
// volume file it is written in, and the set's files put in place with the
// manifest.
#include "vorn/recovery/builder.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "vorn/console/frame.h"
#include "vorn/console/messages.h"
#include "vorn/fileio/copy.h"
#include "vorn/fileio/errors.h"
#include "vorn/fileio/handles.h"
#include "vorn/manifest/files.h"
#include "vorn/manifest/hash_pool.h"
#include "vorn/recovery/gf16.h"

namespace vorn {
namespace {

RecoveryBuilder* builder = nullptr;

// Takes a file's bytes into an MD5 of its own.
class Md5Sink : public PieceByteSink {
 public:
  void Take(const uint8_t* bytes, std::size_t count) override { hash.Update(bytes, count); }
  void End() override {}
  Md5 hash;
};

// Waits for the pool's jobs, the keyboard read meanwhile (Ctrl-C ends the
// run); a job that could not read its bytes ends the run as a failed read
// does.
void WaitFor(HashPool& pool, std::size_t jobs, Console& console) {
  pool.WaitAll([&console] {
    while (console.KeyPressed()) PollKeyboard(console);
  });
  for (std::size_t k = 0; k < jobs; ++k) {
    const HashResult& result = pool.Result(k);
    ReportDosError(console, result.error);
    if (result.ended_early) ReportDosError(console, kReadFault);
  }
}

// Writes all the bytes at `offset`, or ends the run: a full disk names the file.
void WriteAllAt(Console& console, int handle, int64_t offset, const std::string& bytes,
                const std::string& shown) {
  int16_t error = 0;
  std::size_t put = HandleWriteAt(handle, offset, bytes.data(), bytes.size(), error);
  ReportDosError(console, error);
  if (put != bytes.size()) EndRunWith(console, {DiskFull(shown)});
}

}  // namespace

std::vector<uint32_t> SliceRanks(const std::vector<PlannedPiece>& pieces) {
  std::vector<par2::InputFile> files(pieces.size());
  std::map<std::string, std::size_t> place;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    files[k].name = pieces[k].name;
    files[k].length = pieces[k].length;
    files[k].first_bytes = pieces[k].first_bytes;
    place[pieces[k].name] = k;
  }
  par2::SortByFileId(files);
  std::vector<uint32_t> ranks(pieces.size());
  for (std::size_t r = 0; r < files.size(); ++r)
    ranks[place[files[r].name]] = static_cast<uint32_t>(r);
  return ranks;
}

PieceFeed::PieceFeed(SliceAccumulator& slices, uint16_t constant, std::string name)
    : slices_(slices),
      factors_(SliceAccumulator::FactorsFor(constant, slices.SliceCount())),
      name_(std::move(name)) {}

void PieceFeed::Take(const uint8_t* bytes, std::size_t count) {
  hasher_.Update(bytes, count);
  if (at_ + staged_ + count > slices_.SliceSize()) overflowed_ = true;
  if (overflowed_) return;
  while (count > 0) {
    if (stage_.empty()) stage_.resize(kStageBytes);
    std::size_t n = std::min(count, kStageBytes - staged_);
    std::memcpy(stage_.data() + staged_, bytes, n);
    staged_ += n;
    bytes += n;
    count -= n;
    if (staged_ == kStageBytes) Flush();
  }
}

void PieceFeed::Flush() {
  if (staged_ == 0) return;
  slices_.Add(factors_.data(), at_, stage_.data(), staged_);
  at_ += staged_;
  staged_ = 0;
}

void PieceFeed::End() {
  // An odd last byte is the low half of a word whose high half is padding.
  if (!overflowed_ && staged_ % 2 != 0) stage_[staged_++] = 0;
  if (!overflowed_) Flush();
  std::vector<uint8_t>().swap(stage_);
  file_ = hasher_.Finish(name_, slices_.SliceSize());
  ended_ = true;
}

RecoveryBuilder::RecoveryBuilder(const RecoverySplit& split) : split_(split) {
  names_.push_back(par2::IndexFileName(split.stem));
  for (uint32_t e = 0; e < split.slices; ++e)
    names_.push_back(par2::VolumeFileName(split.stem, e, split.slices));
  for (const std::string& name : names_) {
    shown_.push_back(split.output_dir + name);
    paths_.push_back(MadeNamePath(split.output_dir, name));
  }
}

void RecoveryBuilder::CheckNames(Console& console) {
  for (std::size_t k = 0; k < names_.size(); ++k)
    CheckMovedIntoPlaceName(split_.trample, split_.input, console, shown_[k], paths_[k]);
}

void RecoveryBuilder::Plan(std::vector<PlannedPiece> pieces, Console& console) {
  planned_ = std::move(pieces);
  planned_ahead_ = true;
  uint64_t largest = 0;
  for (const PlannedPiece& piece : planned_) largest = std::max(largest, piece.length);
  slice_size_ = par2::SliceSizeFor(largest);
  std::vector<int> handles;
  files_.clear();
  for (std::size_t k = 0; k < names_.size(); ++k) {
    files_.push_back(std::make_unique<TempFile>());
    // The index is written whole at the end; it is made now all the same,
    // so that a directory that takes no new file says so before the copy.
    ReportDosError(console, files_.back()->Create(paths_[k]));
    if (k > 0) handles.push_back(files_.back()->handle());
  }
  slices_ =
      std::make_unique<SliceAccumulator>(handles, int64_t{par2::kRecoveryDataOffset}, slice_size_);
  std::vector<uint32_t> ranks = SliceRanks(planned_);
  feeds_.clear();
  for (std::size_t k = 0; k < planned_.size(); ++k) {
    feeds_.push_back(
        std::make_unique<PieceFeed>(*slices_, gf16::InputConstant(ranks[k]), planned_[k].name));
  }
}

PieceByteSink* RecoveryBuilder::SinkFor(std::size_t index, const FinishedPiece& piece) {
  PlannedPiece finished;
  finished.name = piece.name;
  finished.length = static_cast<uint64_t>(piece.header + piece.bytes + (piece.end_mark ? 1 : 0));
  finished.piece = piece;
  finished_.push_back(finished);
  if (!planned_ahead_ || index >= feeds_.size()) return nullptr;
  return feeds_[index].get();
}

PieceByteSink* RecoveryBuilder::PlannedSink(std::size_t index) {
  return index < feeds_.size() ? feeds_[index].get() : nullptr;
}

// A stream's pieces are known only once it has ended: their first bytes
// give the constants, and then each is read back once (from the page
// cache, mostly) into its checksums and the slices.
void RecoveryBuilder::ReadBackPieces(Console& console) {
  std::vector<PlannedPiece> pieces = finished_;
  std::vector<uint8_t> first(par2::kFirstBytesHashed);
  for (PlannedPiece& piece : pieces) {
    int16_t error = 0;
    int handle = OpenExactForReading(MadeNamePath(split_.output_dir, piece.name), error);
    ReportDosError(console, error);
    std::size_t want =
        static_cast<std::size_t>(std::min<uint64_t>(piece.length, par2::kFirstBytesHashed));
    std::size_t got = HandleReadAt(handle, 0, first.data(), want, error);
    int16_t ignored = 0;
    HandleClose(handle, ignored);
    ReportDosError(console, error);
    if (got != want) ReportDosError(console, kReadFault);
    piece.first_bytes = Md5Of(first.data(), got);
  }
  Plan(pieces, console);
  planned_ahead_ = false;
  HashPool pool(HashPool::ThreadsToUse(true));
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    HashJob job;
    job.segments.push_back({MadeNamePath(split_.output_dir, pieces[k].name), 0, 0,
                            static_cast<int64_t>(pieces[k].length)});
    job.digest = false;
    job.sink = feeds_[k].get();
    pool.Add(std::move(job));
  }
  WaitFor(pool, pieces.size(), console);
}

void RecoveryBuilder::CheckFeeds(Console& console) {
  if (finished_.size() != planned_.size()) {
    const std::string& name = finished_.size() < planned_.size() ? planned_[finished_.size()].name
                                                                 : finished_.back().name;
    EndRunWith(console, RecoveryPieceChanged(split_.output_dir + name));
  }
  for (std::size_t k = 0; k < feeds_.size(); ++k) {
    const par2::InputFile& file = feeds_[k]->File();
    const PlannedPiece& plan = planned_[k];
    if (!feeds_[k]->Ended() || feeds_[k]->Overflowed() || file.length != plan.length ||
        finished_[k].length != plan.length || finished_[k].name != plan.name ||
        finished_[k].piece.first != plan.piece.first || file.first_bytes != plan.first_bytes)
      EndRunWith(console, RecoveryPieceChanged(split_.output_dir + plan.name));
  }
  if (slices_->OutOfSpace()) EndRunWith(console, {DiskFull(shown_[1 + slices_->FailedSlice()])});
  ReportDosError(console, slices_->Error());
}

// Each volume: its slice's data in place, the set's packets after it, then
// its packet's header, which carries the MD5 of the data.
int64_t RecoveryBuilder::FinishVolumes(Console& console, const par2::RecoverySet& set) {
  const std::string critical = par2::CriticalPackets(set);
  const int64_t data_end = static_cast<int64_t>(par2::kRecoveryDataOffset + slice_size_);
  for (std::size_t e = 0; e < split_.slices; ++e)
    WriteAllAt(console, files_[1 + e]->handle(), data_end, critical, shown_[1 + e]);
  WriteAllAt(console, files_[0]->handle(), 0, critical, shown_[0]);
  std::vector<Md5Sink> hashes(split_.slices);
  {
    HashPool pool(HashPool::ThreadsToUse(true));
    for (uint32_t e = 0; e < split_.slices; ++e) {
      par2::BeginRecoverySliceHash(set, e, hashes[e].hash);
      HashJob job;
      job.segments.push_back({"", files_[1 + e]->handle(), int64_t{par2::kRecoveryDataOffset},
                              static_cast<int64_t>(slice_size_)});
      job.digest = false;
      job.sink = &hashes[e];
      pool.Add(std::move(job));
    }
    WaitFor(pool, split_.slices, console);
  }
  for (uint32_t e = 0; e < split_.slices; ++e) {
    std::string head = par2::RecoverySliceHead(set, e, hashes[e].hash.Finish());
    WriteAllAt(console, files_[1 + e]->handle(), 0, head, shown_[1 + e]);
  }
  return static_cast<int64_t>(critical.size());
}

std::vector<ManifestRecoveryFile> RecoveryBuilder::Complete(Console& console) {
  if (!planned_ahead_) ReadBackPieces(console);
  CheckFeeds(console);
  par2::RecoverySet set;
  set.slice_size = slice_size_;
  for (const std::unique_ptr<PieceFeed>& feed : feeds_) set.files.push_back(feed->File());
  par2::SortByFileId(set.files);
  const int64_t critical_bytes = FinishVolumes(console, set);
  // Each file's SHA-256 for the manifest, read back from the page cache.
  std::vector<ManifestRecoveryFile> lines(names_.size());
  HashPool pool(HashPool::ThreadsToUse(true));
  const int64_t data_end = static_cast<int64_t>(par2::kRecoveryDataOffset + slice_size_);
  for (std::size_t k = 0; k < names_.size(); ++k) {
    HashJob job;
    job.segments.push_back({"", files_[k]->handle(), 0, (k == 0 ? 0 : data_end) + critical_bytes});
    pool.Add(std::move(job));
  }
  WaitFor(pool, names_.size(), console);
  for (std::size_t k = 0; k < names_.size(); ++k) {
    lines[k].name = names_[k];
    lines[k].exponent = k == 0 ? ManifestRecoveryFile::kIndex : static_cast<int64_t>(k - 1);
    lines[k].digest = pool.Result(k).digest;
  }
  return lines;
}

void RecoveryBuilder::Commit(Console& console) {
  for (std::size_t k = 0; k < files_.size(); ++k) {
    // Another run may have put a file under the name since it was checked.
    int16_t moved = files_[k]->CommitHeld(split_.trample);
    if (moved == kFileExists) EndRunWith(console, OutputExists(shown_[k]));
    ReportDosError(console, moved);
  }
}

void RecoveryBuilder::Keep() {
  for (const std::unique_ptr<TempFile>& file : files_) file->Keep();
}

void BeginRecovery(const RecoverySplit& split, Console& console) {
  auto made = std::make_unique<RecoveryBuilder>(split);
  made->CheckNames(console);
  // It lives to the end of the process: the hash threads may still feed it
  // when a run ends in the middle.
  builder = made.release();
  AttachCompanion(builder);
}

void PlanRecovery(std::vector<PlannedPiece> pieces, Console& console) {
  if (builder == nullptr) return;
  std::vector<FinishedPiece> planned;
  for (const PlannedPiece& piece : pieces) planned.push_back(piece.piece);
  builder->Plan(std::move(pieces), console);
  NotePiecesPlanned(planned);
}

}  // namespace vorn
