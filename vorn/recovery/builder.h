// The recovery set of a split (--recovery=N): every piece file one input
// slice, N recovery slices summed while the pieces are hashed, each in the
// volume file it is written in, and the set's files put in place with the
// manifest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vorn/console/console.h"
#include "vorn/fileio/temp_file.h"
#include "vorn/manifest/md5.h"
#include "vorn/manifest/piece_sink.h"
#include "vorn/manifest/recorder.h"
#include "vorn/recovery/input_hasher.h"
#include "vorn/recovery/par2_set.h"
#include "vorn/recovery/slice_accumulator.h"

namespace vorn {

// A piece's file as known before its bytes are hashed: from the plan made
// ahead of the copy, or from the file of a stream's piece.
struct PlannedPiece {
  std::string name;  // without the directory
  uint64_t length = 0;
  Md5Digest first_bytes{};  // of its first par2::kFirstBytesHashed bytes (all, when fewer)
  FinishedPiece piece;      // as the writer will finish it (planned ahead only)
};

// What a split tells its recovery set before the first piece.
struct RecoverySplit {
  uint32_t slices = 0;
  std::string stem;
  std::string output_dir;  // as the screen shows it, or empty
  int input = 0;           // the split's handle of the open input
  bool trample = false;    // -T: the set's files may replace files of their names
};

// The constants of the pieces, in their order: piece k's input slice has
// gf16::InputConstant(ranks[k]), its rank in the order of the file IDs.
std::vector<uint32_t> SliceRanks(const std::vector<PlannedPiece>& pieces);

// Takes a piece file's bytes in order: into its checksums (whole, first
// bytes, padded slice) and, multiplied by its constant's powers, into the
// recovery slices.
class PieceFeed : public PieceByteSink {
 public:
  // The bytes are staged in steps of this many, each added at once.
  static constexpr std::size_t kStageBytes = SliceAccumulator::kStepBytes;

  PieceFeed(SliceAccumulator& slices, uint16_t constant, std::string name);
  void Take(const uint8_t* bytes, std::size_t count) override;
  void End() override;

  bool Ended() const { return ended_; }
  // More bytes came than the slice holds: the file is not the one planned.
  bool Overflowed() const { return overflowed_; }
  const par2::InputFile& File() const { return file_; }

 private:
  void Flush();

  SliceAccumulator& slices_;
  std::vector<uint16_t> factors_;
  std::string name_;
  par2::InputFileHasher hasher_;
  std::vector<uint8_t> stage_;  // allocated while bytes come
  std::size_t staged_ = 0;
  uint64_t at_ = 0;  // the slice offset of stage_[0]
  bool overflowed_ = false;
  bool ended_ = false;
  par2::InputFile file_;
};

class RecoveryBuilder : public ManifestCompanion {
 public:
  explicit RecoveryBuilder(const RecoverySplit& split);

  // Before the first piece: every file's name is one the set can take
  // (CheckMovedIntoPlaceName).
  void CheckNames(Console& console);
  // Every piece, in order, before the first is copied (an input that can be
  // read again): the volumes are made, and each piece's bytes are added as
  // they are hashed.
  void Plan(std::vector<PlannedPiece> pieces, Console& console);

  PieceByteSink* SinkFor(std::size_t index, const FinishedPiece& piece) override;
  PieceByteSink* PlannedSink(std::size_t index) override;
  std::vector<ManifestRecoveryFile> Complete(Console& console) override;
  void Commit(Console& console) override;
  void Keep() override;

 private:
  void ReadBackPieces(Console& console);
  void CheckFeeds(Console& console);
  // The bytes of the set's packets each file ends with.
  int64_t FinishVolumes(Console& console, const par2::RecoverySet& set);

  RecoverySplit split_;
  std::vector<std::string> names_;  // the index, then volume 0, 1, ...
  std::vector<std::string> shown_;  // as the screen shows them
  std::vector<std::string> paths_;  // their host paths
  std::vector<PlannedPiece> planned_;
  bool planned_ahead_ = false;
  std::vector<PlannedPiece> finished_;  // the pieces finished, as the writer tells them
  uint64_t slice_size_ = 0;
  std::vector<std::unique_ptr<TempFile>> files_;  // the index, then the volumes
  std::unique_ptr<SliceAccumulator> slices_;
  std::vector<std::unique_ptr<PieceFeed>> feeds_;
};

// Before the first piece, after BeginManifest: the set's names are checked
// and the set is made the manifest's companion.
void BeginRecovery(const RecoverySplit& split, Console& console);

// For an input that can be read again: every piece of the split, in order,
// before the first is copied; their hashes start at once (NotePiecesPlanned).
void PlanRecovery(std::vector<PlannedPiece> pieces, Console& console);

}  // namespace vorn
