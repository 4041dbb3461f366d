// What a split makes of its pieces beside the manifest (a recovery set),
// fed with each piece file's bytes by the threads that hash them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/console/console.h"
#include "vorn/manifest/format.h"

namespace vorn {

struct FinishedPiece;

// The bytes of one piece's file, in order (header, the range's bytes, end
// mark), as one hash thread reads them.
class PieceByteSink {
 public:
  virtual ~PieceByteSink() = default;
  virtual void Take(const uint8_t* bytes, std::size_t count) = 0;
  // Every byte of the file has been given.
  virtual void End() = 0;
};

// Files the manifest lists after the pieces, made from the pieces' bytes.
class ManifestCompanion {
 public:
  virtual ~ManifestCompanion() = default;
  // The sink of finished piece number `index` (from 0, in the pieces'
  // order), or null when the bytes are not wanted as they are hashed. It
  // lives until Complete has returned.
  virtual PieceByteSink* SinkFor(std::size_t index, const FinishedPiece& piece) = 0;
  // The sink of planned piece number `index`, fed before the piece is
  // finished (NotePiecesPlanned); SinkFor is still told of it once it is.
  virtual PieceByteSink* PlannedSink(std::size_t index) = 0;
  // Once every piece is hashed and every sink has ended: the files made and
  // written whole, each with its SHA-256, in the manifest's order. May end
  // the run (a full disk, a file error, Ctrl-C).
  virtual std::vector<ManifestRecoveryFile> Complete(Console& console) = 0;
  // Puts the files in place, just before the manifest; may end the run.
  // Until Keep, an ending removes them again: they stand with the manifest.
  virtual void Commit(Console& console) = 0;
  // The manifest is in place: the files put in place stay.
  virtual void Keep() = 0;
};

}  // namespace vorn
