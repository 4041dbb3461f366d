// The manifest of a split: each piece recorded as the writer finishes it,
// its hash and the range's made on threads beside the copy, the file
// written under a temporary name and renamed once the run has completed.
#pragma once

#include <string>

#include "vorn/console/console.h"
#include "vorn/run/records.h"

namespace vorn {

// The host path of a name the program makes in a directory the user named
// (typed, resolved as typed names are): the name itself is used exactly as
// spelled.
std::string MadeNamePath(const std::string& dir, const std::string& name);

// Before the first piece: a file the run writes under a temporary name and
// moves into place at its end (shown as `shown_name`, at the host path
// `path`) can take that name. Without -T an existing entry ends the run
// with the "already exists" lines; with -T one that is the input ends it
// too, and so does one the move could never replace (a directory), with
// the error number the move would have ended it with.
void CheckMovedIntoPlaceName(const RunSettings& settings, const RunState& state, Console& console,
                             const std::string& shown_name, const std::string& path);

// Before the first piece: the manifest's name is taken to be free
// (CheckMovedIntoPlaceName). Starts the range's hash.
void BeginManifest(const RunSettings& settings, RunState& state, Console& console);

// The piece now finished (its end mark written, if it has one) is recorded
// and its hash started.
void NotePieceFinished(const RunSettings& settings, const RunState& state);

// The header now written at the top of the open piece.
void NotePieceHeader(const RunState& state);

// Bytes of the open piece, as a stream input's copy writes them: hashed
// here and now, since a stream cannot be read again.
void NoteStreamBytes(const void* bytes, std::size_t count);

// After the totals: waits for the hashes and writes the manifest, moved
// into place whole. Writes none when no piece was written or the input
// ended early. May end the run: a full disk, a file error, Ctrl-C.
void CompleteManifest(const RunSettings& settings, RunState& state, Console& console);

}  // namespace vorn
