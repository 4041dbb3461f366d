// The manifest of a split: each piece recorded as the writer finishes it,
// its hash and the range's made on threads beside the copy, the file
// written under a temporary name and renamed once the run has completed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/console/console.h"
#include "vorn/manifest/piece_sink.h"

namespace vorn {

// What a split tells its manifest before its first piece.
struct RecordedSplit {
  std::string input_name;  // the input as the command line names it
  std::string stem;        // the pieces' names before the dot and their numbers
  std::string output_dir;  // -O's directory as the screen shows it, or empty
  int input = 0;           // the split's handle of the open input
  int64_t first = 1;       // the range's first byte, counted from 1
  int64_t range_bytes = 0;
  int64_t input_size = 0;
  bool trample = false;  // -T: the manifest may replace a file of its name
  // The pieces' bytes also feed a companion (AttachCompanion): the hashes
  // may take more threads.
  bool feeding = false;
};

// A piece the writer has finished, its end mark written if it has one.
struct FinishedPiece {
  std::string name;    // its file's name, without the directory
  int64_t first = 0;   // its first byte of the input, counted from 1
  int64_t bytes = 0;   // its bytes of the range
  int64_t header = 0;  // the header's bytes written in front of them
  bool end_mark = false;
};

// The host path of a name the program makes in a directory the user named
// (typed, resolved as typed names are): the name itself is used exactly as
// spelled.
std::string MadeNamePath(const std::string& dir, const std::string& name);

// Before the first piece: a file the run writes under a temporary name and
// moves into place at its end (shown as `shown_name`, at the host path
// `path`) can take that name. Without -T (`trample`) an existing entry
// ends the run with the "already exists" lines; with -T one that is the
// input (open on `input`) ends it too, and so does one the move could
// never replace (a directory), with the error number the move would have
// ended it with.
void CheckMovedIntoPlaceName(bool trample, int input, Console& console,
                             const std::string& shown_name, const std::string& path);

// Before the first piece: the manifest's name is taken to be free
// (CheckMovedIntoPlaceName). Starts the range's hash.
void BeginManifest(const RecordedSplit& split, Console& console);

// After BeginManifest, before the first piece: each piece's bytes, as they
// are hashed, also go to the companion's sink, and the companion's files
// are listed in the manifest and put in place with it. The companion stays
// the caller's and lives to the end of the run.
void AttachCompanion(ManifestCompanion* companion);

// The piece now finished (its end mark written, if it has one) is recorded
// and its hash started. Pieces are finished in their order.
void NotePieceFinished(const FinishedPiece& finished);

// Every piece of the split, in order, as the writer will finish them,
// known before the first is copied (an input that can be read again, its
// pieces planned ahead): each one's hash, and its bytes for the companion,
// start now, beside the copy rather than behind it, from the input's bytes
// the piece will hold. A piece then finished otherwise than planned is
// hashed again as it is, and the companion is told (SinkFor) as always.
void NotePiecesPlanned(const std::vector<FinishedPiece>& planned);

// The header now written at the top of the open piece.
void NotePieceHeader(std::string_view header);

// Bytes of the open piece, as a stream input's copy writes them: hashed
// here and now, since a stream cannot be read again.
void NoteStreamBytes(const void* bytes, std::size_t count);

// After the totals of a split whose range was there to the end: waits for
// the hashes and writes the manifest, moved into place whole. Writes none
// when no piece was written. May end the run: a full disk, a file error,
// Ctrl-C.
void CompleteManifest(Console& console);

}  // namespace vorn
