// The run's own texts: every line a split, --verify or --join writes to
// refuse, stop or sum up, and the one way to end a run with its lines.
#include "vorn/console/messages.h"

#include <cstdio>

#include "vorn/base/way_out.h"
#include "vorn/console/progress_line.h"
#include "vorn/console/std_streams.h"

namespace vorn {

// The three destinations differ in more than the stream: the screen goes through the console,
// which wraps long lines, standard output goes through SayLine, which erases the progress line
// first, and standard error is written directly and leaves the progress line alone.
void WriteLines(Console& console, const Lines& lines, LinesTo to) {
  for (const std::string& line : lines) {
    // Because of this skip, an empty string cannot serve as a blank spacer line in a message.
    if (line.empty()) continue;
    if (to == LinesTo::kScreen) {
      console.WriteLn(line);
    } else if (to == LinesTo::kStandardOutput) {
      SayLine(line);
    } else {
      // The line end is joined to the text first, so that a single call writes the whole line.
      std::string whole = line + "\n";
      WriteAllToStream(2, whole.data(), whole.size());
    }
  }
}

// The order matters: EndRun does not come back, so the lines must be out before it is called. The
// declaration's [[noreturn]] rests on that too, and callers may have no code for a return.
void EndRunWith(Console& console, const Lines& lines, LinesTo to) {
  WriteLines(console, lines, to);
  EndRun(1);
}

void SayLine(const std::string& line) {
  // Erased before the write, or the text would follow the progress text on the same terminal row.
  CheckProgressLine().Erase();
  std::string whole = line + "\n";
  WriteAllToStream(1, whole.data(), whole.size());
}

std::string DiskFull(const std::string& name) {
  return "Disk full writing " + name;
}

Lines RecoveryTooManyPieces(int64_t most) {
  return {"The plan makes more than " + std::to_string(most) +
              " pieces, the most a recovery set holds.",
          "No piece written."};
}

Lines RecoveryPieceChanged(const std::string& name) {
  return {"The input changed while " + name + " was copied: no recovery set written."};
}

// The total is printed first though it is passed last: 3, "4096" and "12288" give "12288 bytes (3
// slices of 4096)". Both sizes are strings, so swapping them at a call still compiles.
std::string RecoveryTotal(int64_t slices, const std::string& slice_bytes,
                          const std::string& total_bytes) {
  return total_bytes + " bytes (" + std::to_string(slices) +
         (slices == 1 ? " slice of " : " slices of ") + slice_bytes + ")";
}

Lines OutputExists(const std::string& name) {
  return {"Output file " + name + " already exists.", "Use -T switch to trample over it."};
}

std::string ReplacesInput(const std::string& name) {
  return "Output file " + name + " would replace the input file.";
}

std::string ReplacesOutput(const std::string& name, const std::string& earlier) {
  return "Output file " + name + " would replace output file " + earlier + ".";
}

std::string ReplacesPieceOrManifest(const std::string& name) {
  return "Output file " + name + " would replace a piece or the manifest.";
}

std::string ReplacesRecoveryFile(const std::string& name) {
  return "Output file " + name + " would replace a recovery file.";
}

Lines StemNotPlain(const std::string& arg) {
  return {"Error specifying " + arg + ":",
          "a stem is a plain file name: no directory or drive, not empty, not only dots."};
}

Lines NumericExtension() {
  return {"You cannot vorn a file with a numeric extension if that ",
          "file would be overwritten by an output file."};
}

Lines SizelessStream() {
  return {"The input is a stream, whose size is not known: it cannot be",
          "split into a number of partitions (-P, or 2 by default). Use -S or -W."};
}

// Only the count is a parameter. The 1 MiB is fixed text, to be kept in step with the range that
// the header search really covers.
std::string HeaderNotFound(int16_t lines) {
  return "Header not found: fewer than " + std::to_string(lines) +
         " return strings in the range's first 1 MiB.";
}

std::string SearchLimitTooShort(int64_t pieces, const std::string& limit) {
  return std::to_string(pieces) + (pieces == 1 ? " piece" : " pieces") +
         " reached the search limit of " + limit + " bytes: -L sets a longer one.";
}

// The letter comes without its dash: "P" gives "--at-most and -P cannot be used together".
std::string AtMostWith(std::string_view letter) {
  return "--at-most and -" + std::string(letter) +
         " cannot be used together: --at-most caps the pieces of -S.";
}

// Lists only what the piece must really hold. Size 10 with a 12-byte header and an end mark ends
// in "the 12-byte header, the end mark and one byte of the input."; with neither, the second line
// is just "one byte of the input."
Lines AtMostNoRoom(int64_t size, int64_t header_bytes, bool end_mark) {
  std::string room;
  if (header_bytes > 0) room = "the " + std::to_string(header_bytes) + "-byte header";
  // The comma is added only after a header. One side of the + has to be a std::string, since two
  // character pointers cannot be added.
  if (end_mark) room += (room.empty() ? "" : ", ") + std::string("the end mark");
  if (!room.empty()) room += " and ";
  return {"--at-most: a piece of at most " + std::to_string(size) + " bytes has no room for",
          room + "one byte of the input."};
}

Lines ControlCharacterName(const std::string& name) {
  return {"The name " + name + " holds a control character:", "no manifest can record it."};
}

std::string NeedsManifestName(const std::string& command) {
  return command + " needs the name of a manifest.";
}

std::string JoinSwitchOnly(const std::string& arg) {
  return "--join takes -O, -T and -Q only: " + arg;
}

std::string NotAManifest(const std::string& name, const std::string& reason) {
  return name + " is not a manifest: " + reason + ".";
}

std::string PieceOk(const std::string& name) {
  return name + ": OK";
}

// The reason is copied into a string because it arrives as a view, while the + here joins strings.
std::string PieceFailed(const std::string& name, std::string_view reason) {
  return name + ": FAILED " + std::string(reason);
}

std::string PiecesFailed(std::size_t failed, std::size_t count) {
  return std::to_string(failed) + " of " + std::to_string(count) + " pieces FAILED";
}

std::string RangeNotMade(const std::string& manifest) {
  return "The pieces do not make the range " + manifest + " records: FAILED";
}

std::string AllPiecesOk(std::size_t count) {
  return "All " + std::to_string(count) + " pieces OK";
}

std::string Joined(const std::string& name, std::size_t pieces) {
  return "Joined " + name + " from " + std::to_string(pieces) + " pieces.";
}

namespace {

// "3 bad pieces" or "1 bad piece".
std::string BadPieces(std::size_t bad) {
  // Only 1 is singular, so 0 reads "0 bad pieces".
  return std::to_string(bad) + (bad == 1 ? " bad piece" : " bad pieces");
}

// Takes the same count as the BadPieces call in its sentence, so that noun and pronoun agree.
const char* ThemOrIt(std::size_t bad) {
  return bad == 1 ? "it" : "them";
}

}  // namespace

std::string RecoveryCanRebuild(std::size_t bad) {
  return BadPieces(bad) + "; the recovery data can rebuild " + ThemOrIt(bad);
}

// The two counts are inflected separately: 1 bad and 2 more give "1 bad piece; the recovery data
// needs 2 more recovery slices to rebuild it".
std::string RecoveryNeedsMore(std::size_t bad, std::size_t more) {
  return BadPieces(bad) + "; the recovery data needs " + std::to_string(more) + " more" +
         (more == 1 ? " recovery slice" : " recovery slices") + " to rebuild " + ThemOrIt(bad);
}

std::string RecoverySingular(std::size_t bad) {
  return BadPieces(bad) +
         "; no choice of the intact recovery slices gives a system that can "
         "rebuild " +
         ThemOrIt(bad);
}

std::string RecoveryCannotRebuild(std::size_t bad) {
  return BadPieces(bad) + "; no intact recovery file describes the pieces, so none can rebuild " +
         ThemOrIt(bad);
}

std::string RecoveryFilesFailed(std::size_t failed, std::size_t count) {
  return std::to_string(failed) + " of " + std::to_string(count) + " recovery files FAILED";
}

std::string Rebuilt(const std::string& name) {
  return name + ": rebuilt";
}

std::string Remade(const std::string& name) {
  return name + ": made again";
}

std::string RecoveryNotRemade(const std::string& name) {
  return name + ": FAILED, not made again as the manifest records it";
}

// A count of zero drops its part, and " and " appears only between two parts. With both zero the
// text is "Repaired nothing."
std::string Repaired(std::size_t pieces, std::size_t files) {
  std::string what;
  if (pieces > 0) what = std::to_string(pieces) + (pieces == 1 ? " piece" : " pieces");
  if (pieces > 0 && files > 0) what += " and ";
  if (files > 0)
    what += std::to_string(files) + (files == 1 ? " recovery file" : " recovery files");
  return "Repaired " + (what.empty() ? std::string("nothing") : what) + ".";
}

namespace {

// "VERB PIECE   DONE of TOTAL bytes (P%)", as the split's progress reads.
std::string CheckProgressText(const char* verb, const std::string& piece, int64_t done,
                              int64_t total) {
  // An empty total counts as 100%, which also avoids dividing by zero. Multiplying by 100.0 works
  // in floating point, so a large byte count cannot overflow, and the cast cuts the fraction off:
  // 1999 of 2000 is 99.95 and shows 99.
  long long percent = total > 0 ? static_cast<long long>(done * 100.0 / total) : 100;
  // Holds the numbers only: 17 fixed characters and three values of at most 20 each make 77, plus
  // the terminator. The piece's name may be of any length, so it is joined outside the buffer.
  char numbers[96];
  // The casts match %lld on hosts where int64_t is a different type from long long.
  std::snprintf(numbers, sizeof numbers, "   %lld of %lld bytes (%lld%%)",
                static_cast<long long>(done), static_cast<long long>(total), percent);
  return std::string(verb) + " " + piece + numbers;
}

}  // namespace

std::string CheckingProgress(const std::string& piece, int64_t done, int64_t total) {
  return CheckProgressText("Checking", piece, done, total);
}

std::string JoiningProgress(const std::string& piece, int64_t done, int64_t total) {
  return CheckProgressText("Joining", piece, done, total);
}

}  // namespace vorn
