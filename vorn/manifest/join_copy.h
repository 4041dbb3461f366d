// The join's copy of the pieces into its output, checked as it goes: what
// a join puts in place is the very bytes it checked, read back from the
// output it wrote, never from a second open of a piece.
#pragma once

#include <string>

#include "vorn/console/console.h"
#include "vorn/manifest/loaded.h"

namespace vorn {

// Copies each piece's bytes of the range, in order, to the file open on
// `out` (new, empty, and written by this run alone), and checks what it
// wrote: the range's digest of the whole output, made as the copy goes,
// and each piece's digest made again from its own header, its bytes as the
// output holds them and the end mark recorded; of each piece's file it also
// checks, through the one handle the copy read, its length and its end
// mark. A piece that cannot be copied whole (gone, or shorter than
// recorded) stops the copy, and the pieces are then judged by their files,
// as --verify judges them. Marks loaded.faults; true when the range's
// digest of the output matches. May end the run: a full disk (naming
// `shown`), a read error, Ctrl-C.
bool CopyCheckedPieces(Console& console, LoadedManifest& loaded, int out, const std::string& shown);

}  // namespace vorn
