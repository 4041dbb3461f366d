// The piece writer: a piece's life (its name, its creation, its header, its
// finish and its report), and WritePieces, which runs a copy of the range
// (the file copy or the stream copy) through it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "vorn/console/console.h"
#include "vorn/run/file_copy.h"
#include "vorn/run/records.h"

namespace vorn {

// Piece number `file_num` as its name's extension: decimal, zero-padded
// to --digits.
std::string PieceNumberText(const RunSettings& settings, int32_t file_num);

// The name of piece number `file_num` without the output directory.
std::string PieceFileName(const RunSettings& settings, const RunState& state, int32_t file_num);

// The name of piece number `file_num`.
std::string PieceName(const RunSettings& settings, const RunState& state, int32_t file_num);

// Finishes the open piece (end mark, report, close), if there is one.
void FinishOpenPiece(const RunSettings& settings, RunState& state, Console& console);

// Creates the piece after number state.FileNum and makes it the open one
// (its header not yet written). When it cannot be (too many pieces, an
// existing piece without -T, a piece that would replace the input or,
// with -T, a piece created before it, a file error) the run ends with the
// reason, or, when `refuse` is false, false is returned with nothing
// changed, the reason to be found again later.
// `head`, when given, holds the piece's first bytes of the range: a file
// that -T replaces is then rewritten with its header and them rather than
// emptied, and state.PieceHeaderBytes and state.PieceBytes count them.
bool CreateNextPiece(const RunSettings& settings, RunState& state, Console& console, bool refuse,
                     std::span<const uint8_t> head = {});

// The bytes piece number `file_num` begins with: the header (--header) for
// every piece after the first, none otherwise.
const std::string& PieceHeader(const RunSettings& settings, const RunState& state,
                               int32_t file_num);

// Finishes the open piece (end mark, report, close), if there is one, and
// creates the next, its header written. May end the run: too many pieces, an existing piece
// without -T, a piece that would replace the input or an earlier piece, a file error.
void StartPiece(const RunSettings& settings, RunState& state, Console& console);

// Writes bytes to the open piece; a short write ends the run with "Disk
// full writing " and the piece's name, since the piece would silently lack
// data.
void WriteToPiece(RunState& state, Console& console, const void* data, uint16_t count);

// What moves the range's bytes into the pieces, starting each piece with
// StartPiece and leaving the last one open.
using RangeCopier = void (*)(const RunSettings& settings, RunState& state, Console& console);

// Copies the range into the pieces; reports each piece and the totals, and
// closes the input and the last piece. May end the run: a refused name, too
// many pieces, an existing piece without -T, a full disk or Ctrl-C end it
// with exit code 1, a file error through ReportDosError; an input that
// ended early ends it with "Read fault" (30) after the totals.
void WritePieces(const RunSettings& settings, RunState& state, Console& console,
                 RangeCopier copy_range = CopyRange);

}  // namespace vorn
