// The piece writer: a piece's life (its name, its creation, its header, its
// finish and its report), and WritePieces, which runs a copy of the range
// (the file copy or the stream copy) through it.
#include "vorn/run/writer.h"

#include <vector>

#include "vorn/base/way_out.h"
#include "vorn/cmdline/number.h"
#include "vorn/cmdline/text.h"
#include "vorn/console/formats.h"
#include "vorn/console/messages.h"
#include "vorn/console/panel.h"
#include "vorn/fileio/copy.h"
#include "vorn/fileio/errors.h"
#include "vorn/fileio/handles.h"
#include "vorn/fileio/host.h"
#include "vorn/fileio/stream_input.h"
#include "vorn/manifest/recorder.h"
#include "vorn/recovery/builder.h"
#include "vorn/run/file_copy.h"
#include "vorn/workers/host_workers.h"

namespace vorn {
namespace {

constexpr uint8_t kEndMark[1] = {kCtrlZ};

bool PieceOpen(const RunSettings& settings, const RunState& state) {
  return state.FileNum > settings.StartFileNum - 1;
}

// What the manifest records of the open piece, now finished.
FinishedPiece Finished(const RunSettings& settings, const RunState& state) {
  FinishedPiece piece;
  piece.name = PieceFileName(settings, state, state.FileNum);
  piece.first = (settings.BeginByte.Whole() + state.FinishedBytes).Trunc64("CopyRange");
  piece.bytes = state.PieceBytes.Trunc64("CopyRange");
  piece.header = state.PieceHeaderBytes.Trunc64("CopyRange");
  piece.end_mark = !settings.NoCtrlZ;
  return piece;
}

}  // namespace

void WriteToPiece(RunState& state, Console& console, const void* data, uint16_t count) {
  uint16_t written = 0;
  HandleWrite(state.OutHandle, data, count, written, state.DosError);
  state.BytesWritten = static_cast<int16_t>(written);
  // A piece in an object store that the store refused ends the run with
  // the error that refusal stands for; any other short write of a piece is
  // a full disk, whatever its reason.
  if (written != count && NameIsRemote(state.OutName)) ReportDosError(console, state.DosError);
  if (written != count) EndRunWith(console, {DiskFull(state.OutName)});
}

namespace {

// A piece made new holds exactly the bytes written to it, end mark
// included, so its size costs no call to the host. One that took the place
// of a file is measured: the null device keeps none of its bytes.
Real PieceSize(const RunSettings& settings, RunState& state) {
  if (!settings.Trample) {
    return state.PieceHeaderBytes + state.PieceBytes +
           (settings.NoCtrlZ ? Real() : Real(int16_t{1}));
  }
  int16_t error = 0;
  return HandleSeek(state.OutHandle, Real(), kOriginEnd, error);
}

// End mark, measurement and report of the piece that is complete. No
// ending falls between the end mark and the report line: a Ctrl-Break
// noticed before the end mark ends the run without it, and an ending that
// comes after it (a signal, a Ctrl-Break, on Windows the console's event)
// waits for the report line. So the first piece an ending leaves
// unreported never holds its end mark. What the hold can wait for is the
// end mark's write and the report's console write: a console that takes no
// bytes (a pipe nobody reads) would hold the ending's own writes of the
// screen's rows as long.
void FinishPiece(const RunSettings& settings, RunState& state, Console& console, bool last) {
  console.CheckBreak();
  WithEndingSignalsHeld([&] {
    console.WithBreakHeld([&] {
      if (!settings.NoCtrlZ) {
        WriteToPiece(state, console, kEndMark, 1);
        state.TotalWritten += Real(int16_t{1});
      }
      // A piece in an object store is made by its last request: before its
      // report line, so that a piece reported is there.
      // One that another made meanwhile under its name is left as it is.
      HandleFinishWrites(state.OutHandle, state.DosError);
      if (state.DosError == kFileExists) EndRunWith(console, OutputExists(state.OutName));
      ReportDosError(console, state.DosError);
      if (settings.Manifest) NotePieceFinished(Finished(settings, state));
      if (settings.UseReturn && state.NotMatched) ++state.UnmatchedPieces;
      state.FinishedBytes += state.PieceBytes;
      state.OutFileSize = PieceSize(settings, state);
      Real file = state.PieceHeaderBytes + state.PieceBytes +
                  (settings.NoCtrlZ ? Real() : Real(int16_t{1}));
      if (file > state.LargestPieceFile) state.LargestPieceFile = file;
      ReportPiece(console, settings, state, last);
    });
  });
}

void ClosePiece(RunState& state, Console& console) {
  HandleClose(state.OutHandle, state.DosError);
  ReportDosError(console, state.DosError);
}

// The input's own name could be taken by a piece of this run: its
// extension reads as a piece's number. With --digits the names are
// compared as they will be written (FOO.007 is piece 7's name with
// --digits=3, FOO.7 is no piece's name then); without it any spelling of
// the number is refused, as it always was. A stem of --stem names the
// pieces apart from the input's name, and nothing is refused then.
void CheckNumericExtension(const RunSettings& settings, RunState& state, Console& console) {
  if (!settings.PieceStem.empty()) return;
  state.ExtCode = ReadInteger(state.InExt, state.ExtNum) ? 0 : 1;
  if (state.ExtCode != 0) return;
  if (settings.PieceDigits > 0 && state.InExt != PieceNumberText(settings, state.ExtNum)) return;
  int64_t first = settings.StartFileNum;
  int64_t last = first + settings.NumPartitions - 1;
  if (state.ExtNum >= first && state.ExtNum <= last) {
    EndRunWith(console, NumericExtension());
  }
}

// A piece made without -T is a new file: whatever has its name already,
// even if it appeared a moment ago (another run's piece, a link), is left
// as it is. 0 when it cannot be made and `refuse` is false.
int CreatePiece(RunState& state, Console& console, const std::string& name, bool refuse) {
  int16_t error = 0;
  int handle = HandleCreateNew(name, 0, error);
  if (error != 0 && !refuse) return 0;
  state.DosError = error;
  if (error == kFileExists) EndRunWith(console, OutputExists(name));
  ReportDosError(console, error);
  return handle;
}

// Makes the replaced file hold the piece's first bytes, its header and
// `head`, or nothing when they are not known: at no moment that an ending
// can see does it keep a byte of the file it was. True when it holds them.
bool EmptyForPiece(const std::string& header, std::span<const uint8_t> head, int handle,
                   int16_t& error) {
  if (head.empty()) {
    HandleTruncate(handle, error);
    return false;
  }
  std::vector<uint8_t> joined;
  if (!header.empty()) {
    joined.assign(header.begin(), header.end());
    joined.insert(joined.end(), head.begin(), head.end());
    head = joined;
  }
  bool rewritten = false;
  WithEndingSignalsHeld(
      [&] { rewritten = HandleRewrite(handle, head.data(), head.size(), error); });
  return rewritten;
}

// The name of the piece of this run that the file open on `handle`
// already holds, however the two are named (a hard or symbolic link), or
// null. The file's numbers go to `file`; `known` is false when the host
// cannot tell them, or for the null device, which keeps no byte and so
// loses none. An earlier piece's file that another program has removed
// since may have handed its numbers on to a new file: a piece is taken to
// be there only while its own name still leads to the file. A piece of the
// same name is this very piece made again (after a full disk gave back the
// pieces copied ahead), never an earlier one.
const std::string* EarlierPieceIn(const RunState& state, int handle, const std::string& name,
                                  std::pair<uint64_t, uint64_t>& file, bool& known) {
  FileIdentity identity;
  known = !HandleIsStream(handle) && IdentifyHandle(handle, identity);
  if (!known) return nullptr;
  file = {identity.device, identity.inode};
  auto piece = state.ReplacedPieces.find(file);
  if (piece == state.ReplacedPieces.end() || piece->second == name ||
      !NamesOpenFile(piece->second, handle))
    return nullptr;
  return &piece->second;
}

// With -T the file of the piece's name is opened as it is and emptied only
// once it is known to be neither the input nor a piece this run has
// written: however they are named (links, case variants), neither is ever
// emptied to become a piece. `rewritten` tells whether it holds its header
// and head already.
int ReplacePiece(RunState& state, Console& console, const std::string& name, bool refuse,
                 const std::string& header, std::span<const uint8_t> head, bool& rewritten) {
  int16_t error = 0;
  int handle = HandleOpenToReplace(name, 0, error);
  const bool same = error == 0 && HandlesSameFile(handle, state.InHandle);
  std::pair<uint64_t, uint64_t> file;
  bool known = false;
  const std::string* earlier =
      error == 0 && !same ? EarlierPieceIn(state, handle, name, file, known) : nullptr;
  if (error == 0 && !same && earlier == nullptr) {
    rewritten = EmptyForPiece(header, head, handle, error);
  }
  if ((error != 0 || same || earlier != nullptr) && !refuse) {
    int16_t ignored = 0;
    if (handle != 0) HandleClose(handle, ignored);
    return 0;
  }
  state.DosError = error;
  if (same) EndRunWith(console, {ReplacesInput(name)});
  if (earlier != nullptr) EndRunWith(console, {ReplacesOutput(name, *earlier)});
  ReportDosError(console, error);
  // A removed piece's numbers, taken by this file, are this piece's now.
  if (known) state.ReplacedPieces[file] = name;
  return handle;
}

// With --header every piece after the first begins with the header, in
// front of the bytes the plan gives it: it counts among the bytes written,
// not among the piece's bytes of the range, which its boundary and search
// go by.
void WriteHeader(const RunSettings& settings, RunState& state, Console& console) {
  const std::string& header = PieceHeader(settings, state, state.FileNum);
  if (header.empty()) return;
  int16_t error = 0;
  std::size_t written = HandleWriteAll(state.OutHandle, header.data(), header.size(), error);
  if (written != header.size() && NameIsRemote(state.OutName)) ReportDosError(console, error);
  if (written != header.size()) EndRunWith(console, {DiskFull(state.OutName)});
  state.PieceHeaderBytes = Real(static_cast<int64_t>(written));
  state.TotalWritten += state.PieceHeaderBytes;
  if (settings.Manifest) NotePieceHeader(state.Header);
}

}  // namespace

bool CreateNextPiece(const RunSettings& settings, RunState& state, Console& console, bool refuse,
                     std::span<const uint8_t> head) {
  int32_t file_num = state.FileNum + 1;
  if (file_num > int32_t{settings.MaxPieces} + settings.StartFileNum - 1) {
    if (!refuse) return false;
    state.FileNum = file_num;
    EndRunWith(console, {kTooManyPieces});
  }
  std::string name = PieceName(settings, state, file_num);
  const std::string& header = PieceHeader(settings, state, file_num);
  bool rewritten = false;
  int handle = settings.Trample
                   ? ReplacePiece(state, console, name, refuse, header, head, rewritten)
                   : CreatePiece(state, console, name, refuse);
  if (handle == 0) return false;
  state.FileNum = file_num;
  state.OutName = std::move(name);
  state.OutHandle = handle;
  state.PieceHeaderBytes = rewritten ? Real(static_cast<int64_t>(header.size())) : Real();
  state.PieceBytes = rewritten ? Real(static_cast<int64_t>(head.size())) : Real();
  state.NeedNewFile = false;
  state.SearchedBytes = Real();
  state.NotMatched = false;
  return true;
}

void FinishOpenPiece(const RunSettings& settings, RunState& state, Console& console) {
  if (!PieceOpen(settings, state)) return;
  FinishPiece(settings, state, console, false);
  ClosePiece(state, console);
}

const std::string& PieceHeader(const RunSettings& settings, const RunState& state,
                               int32_t file_num) {
  static const std::string none;
  return file_num == settings.StartFileNum ? none : state.Header;
}

void StartPiece(const RunSettings& settings, RunState& state, Console& console) {
  FinishOpenPiece(settings, state, console);
  CreateNextPiece(settings, state, console, true);
  WriteHeader(settings, state, console);
}

namespace {

void SetUp(const RunSettings& settings, RunState& state) {
  state.CountColumn = CountColumnFor(settings.OutputDir);
  state.TotalRead = state.TotalWritten = Real();
  state.ReadCount = state.WriteCount = 0;
  state.FileNum = settings.StartFileNum - 1;
  state.ReplacedPieces.clear();
  state.PieceBytes = Real();
  state.FinishedBytes = Real();
  state.LargestPieceFile = Real();
  state.NotMatched = false;
  state.SearchMetString = state.SearchMetLineFeed = false;
  state.UnmatchedPieces = 0;
  state.NeedNewFile = true;
  SplitExt(NameOnly(settings.InputFName), state.Stem, state.InExt);
  if (!settings.PieceStem.empty()) state.Stem = settings.PieceStem;
}

// What the manifest is told of the split before its first piece.
RecordedSplit SplitToRecord(const RunSettings& settings, const RunState& state) {
  RecordedSplit split;
  split.input_name = settings.InputFName;
  split.stem = state.Stem;
  split.output_dir = settings.OutputDir;
  split.input = state.InHandle;
  split.first = settings.BeginByte.Whole().Trunc64("CopyRange");
  split.range_bytes = state.ExtractSize.Trunc64("CopyRange");
  split.input_size = state.InputSize.Trunc64("CopyRange");
  split.trample = settings.Trample;
  split.feeding = settings.RecoverySlices > 0;
  return split;
}

// What the recovery set is told of the split before its first piece.
RecoverySplit RecoveryToMake(const RunSettings& settings, const RunState& state) {
  RecoverySplit split;
  split.slices = static_cast<uint32_t>(settings.RecoverySlices);
  split.stem = state.Stem;
  split.output_dir = settings.OutputDir;
  split.input = state.InHandle;
  split.trample = settings.Trample;
  return split;
}

// The hint that closes a split whose searches went astray: with CR LF for
// the return string, searches that met none in bytes that held an LF (a
// header taken holds the string, and rules it out); or pieces that ended
// unmatched although the searches met the return string, past the limit
// or elsewhere. Empty when neither holds.
std::string ClosingHint(const RunSettings& settings, const RunState& state) {
  if (!state.SearchMetString && state.SearchMetLineFeed && state.Header.empty())
    return kLinesEndInLineFeed;
  if (state.SearchMetString && state.UnmatchedPieces > 0)
    return SearchLimitTooShort(state.UnmatchedPieces, CountFormat(settings.SearchLimit, 0));
  return {};
}

}  // namespace

std::string PieceNumberText(const RunSettings& settings, int32_t file_num) {
  std::string digits = std::to_string(file_num);
  std::size_t width = static_cast<std::size_t>(settings.PieceDigits);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

std::string PieceFileName(const RunSettings& settings, const RunState& state, int32_t file_num) {
  return state.Stem + "." + PieceNumberText(settings, file_num);
}

std::string PieceName(const RunSettings& settings, const RunState& state, int32_t file_num) {
  return settings.OutputDir + PieceFileName(settings, state, file_num);
}

void WritePieces(const RunSettings& settings, RunState& state, Console& console,
                 RangeCopier copy_range) {
  // An ending on another thread (the console's control handler) waits for
  // a piece's end mark and report line being written; the copy's own
  // cleanup, where it sets one, does so too.
  SetExitCleanup(EnterEnding);
  SetUp(settings, state);
  CheckNumericExtension(settings, state, console);
  if (settings.Manifest) BeginManifest(SplitToRecord(settings, state), console);
  if (settings.RecoverySlices > 0) BeginRecovery(RecoveryToMake(settings, state), console);
  if (state.ExtractSize > Real()) copy_range(settings, state, console);
  HandleClose(state.InHandle, state.DosError);
  ReportDosError(console, state.DosError);
  // With no byte to copy no piece was started, and none is finished.
  if (!PieceOpen(settings, state)) {
    console.WriteLn(kNoBytesToExtract);
  } else {
    FinishPiece(settings, state, console, true);
    ReportTotals(console, settings, state, state.FileNum - settings.StartFileNum + 1);
    ClosePiece(state, console);
    // A range that ended early records no manifest: its pieces are not the
    // range the split was asked for.
    if (settings.Manifest && !state.RangeEndedEarly) CompleteManifest(console);
    // It follows every other line of the run; a quiet run writes it on
    // standard error, so that a script still sees it. A range that ended
    // early ends with its fault instead.
    if (!state.RangeEndedEarly) {
      WriteLines(console, {ClosingHint(settings, state)},
                 settings.ShowStatus ? LinesTo::kScreen : LinesTo::kStandardError);
    }
  }
  // The pieces of the bytes that were there stay; the run still fails.
  if (state.RangeEndedEarly) ReportDosError(console, kReadFault);
}

}  // namespace vorn
