// The two records of a run: the settings, and the values the run computes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "vorn/base/real.h"

namespace vorn {

constexpr int16_t kNoPartitionsGiven = 999;
// The last byte that means "to the end of the file".
constexpr int32_t kWholeFileEnd = 99999999;
constexpr int16_t kDefaultSearchLimit = 1000;
constexpr int16_t kDefaultMaxPieces = 256;
constexpr std::size_t kBlockSize = 4096;
constexpr uint8_t kCtrlZ = 26;
// --header=N and --digits=N take values up to these.
constexpr int16_t kMaxHeaderLines = 1000;
constexpr int16_t kMaxPieceDigits = 5;
// --threads=N takes values up to this.
constexpr int16_t kMaxCopyThreads = 32;
// --recovery=N takes values up to this.
constexpr int16_t kMaxRecoverySlices = 1000;
// A header's return strings are sought in this many of the range's first
// bytes.
constexpr std::size_t kHeaderSearchBytes = std::size_t{1} << 20;

// The settings as defaulted or as the user gave them. A default-constructed
// record holds every default.
struct RunSettings {
  std::string InputFName;
  bool HaveInputName = false;
  // The input was named "-": standard input, whose name InputFName holds
  // as /dev/stdin would give it.
  bool InputIsStandard = false;
  std::string OutputDir;
  Real BeginByte = Real(int16_t{1});
  Real EndByte = Real(kWholeFileEnd);
  // Wider than the 16 bits the reader gives it, so that a count of pieces
  // computed from a size always fits.
  int64_t NumPartitions = kNoPartitionsGiven;
  Real PartitionSize = Real(int16_t{10000});
  bool UsePartitions = true;
  bool UseSize = false;
  bool UseReturn = true;
  bool ExactBreak = false;
  std::string ReturnStr = "\r\n";
  bool BreakAfter = true;
  bool BreakBefore = false;
  Real SearchLimit = Real(kDefaultSearchLimit);
  bool IgnoreCase = true;
  bool BreakEach = false;
  int16_t StartFileNum = 1;
  int16_t MaxPieces = kDefaultMaxPieces;
  bool NoCtrlZ = false;
  bool ShowStatus = true;
  bool Trample = false;
  bool DebugMode = false;
  // --manifest: the run also writes the pieces' manifest.
  bool Manifest = false;
  // --recovery=N: the run also writes a recovery set of N slices beside the
  // pieces and the manifest (which it implies); 0 without --recovery.
  int16_t RecoverySlices = 0;
  // --header=N: the range's first N return strings end a header that every
  // piece after the first begins with; 0 without --header.
  int16_t HeaderLines = 0;
  // --digits=N: piece numbers are written with at least this many digits,
  // zero-padded; 0 without --digits.
  int16_t PieceDigits = 0;
  // --threads=N: the pieces are copied by this many threads at once (1 for
  // one piece at a time); 0 without --threads, for what suits the storage.
  int16_t CopyThreads = 0;
  // --stem=NAME: the pieces and the manifest are named NAME.1, NAME.2, ...,
  // NAME spelled as given; empty without --stem, for the input's own stem.
  std::string PieceStem;
  // --at-most: with -S, every piece's file, header and end mark included,
  // holds at most the size, cut at the last return string within it.
  bool AtMost = false;
  bool ParamError = false;
};

// The ending byte means the end of the file (the default, or -E99999999).
inline bool EndsAtEndOfFile(const RunSettings& s) {
  return s.EndByte == Real(kWholeFileEnd);
}

// The values the run computes on its way; every number starts at 0, every
// text empty and every flag false.
struct RunState {
  int InHandle = 0;
  int16_t DosError = 0;
  Real InputSize;
  Real ExtractSize;
  Real PieceSize;
  std::array<uint8_t, kBlockSize> CopyBuffer{};
  int16_t ReadCount = 0;
  int16_t BytesRead = 0;
  int16_t BufPos = 0;
  int16_t WriteCount = 0;
  int16_t BytesWritten = 0;
  Real TotalRead;
  Real TotalWritten;
  int OutHandle = 0;
  // Wider than 16 bits so that piece numbers past 32767 stay exact.
  int32_t FileNum = 0;
  std::string Stem;
  std::string InExt;
  int16_t ExtNum = 0;
  int16_t ExtCode = 0;
  std::string OutName;
  Real PieceBytes;
  // The header's bytes at the top of the open piece (--header): written to
  // it and counted in its file's size, but not among its PieceBytes.
  Real PieceHeaderBytes;
  // The range's bytes in the pieces finished so far: the open piece's
  // first byte follows them.
  Real FinishedBytes;
  Real OutFileSize;
  // The largest piece file finished so far (header and end mark included):
  // with --recovery, the size of every recovery slice follows from it.
  Real LargestPieceFile;
  bool NeedNewFile = false;
  int16_t MatchPos = 0;
  Real SearchedBytes;
  bool NotMatched = false;
  // What the break searches of the run met, for its closing hint: the
  // return string (within the search limit or past it), and, with CR LF
  // for the return string, an LF in the bytes of a search that met none.
  bool SearchMetString = false;
  bool SearchMetLineFeed = false;
  // The pieces finished with the return string not matched.
  int64_t UnmatchedPieces = 0;
  int16_t CountColumn = 0;
  // The input held fewer bytes than the range it was measured to hold.
  bool RangeEndedEarly = false;
  // The header every piece after the first begins with (--header): the
  // range's first bytes through its HeaderLines-th return string.
  std::string Header;
  // Every piece -T has put in a file's place so far, those created ahead
  // of their report included, by its file's device and file numbers, with
  // its name as the screen shows it: a later piece whose name leads to one
  // of them (a hard or symbolic link) would overwrite it.
  std::map<std::pair<uint64_t, uint64_t>, std::string> ReplacedPieces;
};

}  // namespace vorn
