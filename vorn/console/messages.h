// The run's own texts: every line a split, --verify or --join writes to
// refuse, stop or sum up, and the one way to end a run with its lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/console/console.h"

namespace vorn {

// The lines of one message, in their order.
using Lines = std::vector<std::string>;

// Where a run's own lines go: a split writes them on the console's screen,
// --verify and --join on standard output, each line whole (SayLine); a
// quiet split's closing hint goes whole to standard error.
enum class LinesTo { kScreen, kStandardOutput, kStandardError };

// Writes the lines, each where `to` says; a line left empty is not written.
void WriteLines(Console& console, const Lines& lines, LinesTo to = LinesTo::kScreen);

// Ends the run with exit code 1 after its lines, each written where `to`
// says; a line left empty (a reason the host did not give) is not written.
[[noreturn]] void EndRunWith(Console& console, const Lines& lines, LinesTo to = LinesTo::kScreen);

// A line of the run's own output on standard output, whole whatever its
// length (the console's screen would wrap it).
void SayLine(const std::string& line);

// A piece, the manifest or a joined file.

// A write that took fewer bytes than it was given.
std::string DiskFull(const std::string& name);
// An output's name is taken, and -T was not given.
Lines OutputExists(const std::string& name);
std::string ReplacesInput(const std::string& name);
// With -T, a piece's name leads to the file of a piece written before it.
std::string ReplacesOutput(const std::string& name, const std::string& earlier);
// With -T, a joined file's name leads to one of the files it is joined from.
std::string ReplacesPieceOrManifest(const std::string& name);
// A join's output whose name leads to one of the manifest's recovery files.
std::string ReplacesRecoveryFile(const std::string& name);

// A name of an object of a store (s3://...) on a host build that has no
// client of one.
inline constexpr char kObjectsNeedPosix[] =
    "Object stores (s3:// names) need the POSIX build of vorn.";

// A split.

// --stem=NAME with a NAME that is no plain file name; `arg` is the whole
// argument.
Lines StemNotPlain(const std::string& arg);

// The input's extension reads as the number of one of the pieces.
Lines NumericExtension();
inline constexpr char kTooManyPieces[] = "Too many output files";
inline constexpr char kNoBytesToExtract[] = "No bytes to extract: no output file written.";
// A stream input with -P (or the default of two pieces), whose pieces
// hang on the size.
Lines SizelessStream();
// --header=N and fewer than N return strings in the range's first MiB.
std::string HeaderNotFound(int16_t lines);
// The closing hint of a split whose searches for CR LF met none, in bytes
// that held an LF; also the line after "Header not found" then.
inline constexpr char kLinesEndInLineFeed[] =
    "No line ended in CR LF; these lines end in LF alone: -n$0A breaks at them.";
// The closing hint of a split whose searches met the return string, and
// `pieces` of whose pieces ended at the search limit (`limit` bytes) without
// it.
std::string SearchLimitTooShort(int64_t pieces, const std::string& limit);
// --at-most with a switch whose pieces are not cut by size (-P or -W).
std::string AtMostWith(std::string_view letter);
// --at-most and a size that leaves a piece's file no room for its header
// (of header_bytes, 0 for none), its end mark and one byte of the range.
Lines AtMostNoRoom(int64_t size, int64_t header_bytes, bool end_mark);
// --manifest and an input whose name no manifest can hold.
Lines ControlCharacterName(const std::string& name);

// --recovery=N with a plan of more pieces than a recovery set can hold
// (`most`).
Lines RecoveryTooManyPieces(int64_t most);
// With --recovery, a piece's file was not what the plan made ahead of the
// copy said it would be (the input changed meanwhile).
Lines RecoveryPieceChanged(const std::string& name);
// The value of the totals' recovery line: the recovery data's bytes
// (`total_bytes`, as formatted), `slices` recovery slices of `slice_bytes`.
std::string RecoveryTotal(int64_t slices, const std::string& slice_bytes,
                          const std::string& total_bytes);
inline constexpr char kRecoveryLabel[] = "Recovery";

// --verify and --join.

std::string NeedsManifestName(const std::string& command);
inline constexpr char kVerifyTakesOneName[] = "--verify takes the name of a manifest and -Q only.";
inline constexpr char kRepairTakesOneName[] =
    "--repair takes the name of a manifest, -T and -Q only.";
std::string JoinSwitchOnly(const std::string& arg);
std::string NotAManifest(const std::string& name, const std::string& reason);
std::string PieceOk(const std::string& name);
std::string PieceFailed(const std::string& name, std::string_view reason);
std::string PiecesFailed(std::size_t failed, std::size_t count);
// The pieces are whole, but together not the range the manifest records.
std::string RangeNotMade(const std::string& manifest);
std::string AllPiecesOk(std::size_t count);
inline constexpr char kNothingJoined[] = "Nothing joined.";
std::string Joined(const std::string& name, std::size_t pieces);
// The recovery files of --verify, --join and --repair.

// "3 bad pieces; the recovery data can rebuild them" (1: "1 bad piece; ...
// rebuild it").
std::string RecoveryCanRebuild(std::size_t bad);
// Too few intact recovery slices: how many more it would take.
std::string RecoveryNeedsMore(std::size_t bad, std::size_t more);
// Enough slices, but no choice of them gives a system with an inverse.
std::string RecoverySingular(std::size_t bad);
// The intact recovery files do not describe the manifest's pieces.
std::string RecoveryCannotRebuild(std::size_t bad);
inline constexpr char kSingularTookOthers[] =
    "The recovery slices chosen first give a singular system; others were taken.";
std::string RecoveryFilesFailed(std::size_t failed, std::size_t count);
std::string Rebuilt(const std::string& name);
// A rebuilt piece whose digest is not the manifest's.
inline constexpr char kRebuiltNotRecorded[] =
    "The rebuilt pieces are not those the manifest records: FAILED";
inline constexpr char kNoRecoveryFiles[] = "The manifest lists no recovery files.";
inline constexpr char kNothingRepaired[] = "Nothing repaired.";
inline constexpr char kNothingToRepair[] = "Nothing to repair.";
inline constexpr char kNoRecoveryFileDescribes[] = "No intact recovery file describes the pieces.";
// A damaged recovery file made again from the whole pieces, and one that
// could not be made again as the manifest records it.
std::string Remade(const std::string& name);
std::string RecoveryNotRemade(const std::string& name);
// "Repaired 3 pieces.", "Repaired 1 piece and 2 recovery files.", ...
std::string Repaired(std::size_t pieces, std::size_t files);
// How far a check is, on its progress line on a terminal: "Checking BIG.3
// 1048576 of 4194304 bytes (25%)" of --verify (every byte it hashes), and
// "Joining ..." of --join (the range's bytes copied).
std::string CheckingProgress(const std::string& piece, int64_t done, int64_t total);
std::string JoiningProgress(const std::string& piece, int64_t done, int64_t total);

}  // namespace vorn
