// The runs that read a manifest: --verify MANIFEST checks the pieces,
// --join MANIFEST puts the range back together from them.
#include "vorn/run/manifest_runs.h"

#include <algorithm>

#include "vorn/base/way_out.h"
#include "vorn/cmdline/reader.h"
#include "vorn/cmdline/text.h"
#include "vorn/console/frame.h"
#include "vorn/console/messages.h"
#include "vorn/console/progress_line.h"
#include "vorn/fileio/copy.h"
#include "vorn/fileio/errors.h"
#include "vorn/fileio/handles.h"
#include "vorn/fileio/host.h"
#include "vorn/fileio/temp_file.h"
#include "vorn/fileio/textfile.h"
#include "vorn/manifest/files.h"
#include "vorn/manifest/join_copy.h"
#include "vorn/manifest/loaded.h"
#include "vorn/manifest/recorder.h"
#include "vorn/manifest/sha256.h"
#include "vorn/run/run.h"

namespace vorn {
namespace {

constexpr std::string_view kVerify = "--verify";
constexpr std::string_view kJoin = "--join";

// A switch word of the form a split reads: a switch character, then the
// letter in either case.
bool IsSwitch(const std::string& arg, char letter) {
  return arg.size() >= 2 && (arg[0] == '-' || arg[0] == '/') &&
         static_cast<char>(arg[1] & ~0x20) == letter;
}

// The pieces' lines and the summary after them; true when all are whole.
// A quiet check writes only what is wrong: each bad piece's line, or, when
// every piece is whole, that together they are not the range.
bool SayPieces(const LoadedManifest& loaded, bool range_whole, bool quiet) {
  std::size_t failed = 0;
  for (std::size_t k = 0; k < loaded.faults.size(); ++k) {
    bool bad = loaded.faults[k] != PieceFault::kNone;
    if (bad || !quiet) SayLine(PieceLine(loaded, k));
    if (bad) ++failed;
  }
  if (failed > 0) {
    if (!quiet) SayLine(PiecesFailed(failed, loaded.faults.size()));
  } else if (!range_whole) {
    SayLine(RangeNotMade(loaded.shown_name));
  } else if (!quiet) {
    SayLine(AllPiecesOk(loaded.faults.size()));
  }
  return failed == 0 && range_whole;
}

// --verify takes -Q after the manifest's name, as a split reads it: quiet.
bool ReadVerifySwitches(Console& console, const std::vector<std::string>& args) {
  bool quiet = false;
  for (std::size_t k = 2; k < args.size(); ++k) {
    if (!IsSwitch(args[k], 'Q'))
      EndRunWith(console, {kVerifyTakesOneName}, LinesTo::kStandardOutput);
    quiet = true;
  }
  return quiet;
}

int RunVerify(Console& console, const std::string& name, bool quiet) {
  LoadedManifest loaded = LoadManifest(console, name);
  BeginCheckProgress(quiet);
  bool range_whole = CheckPieceFiles(console, loaded);
  return SayPieces(loaded, range_whole, quiet) ? 0 : 1;
}

// The join's switches: -O, -T and -Q, as a split reads them.
void ReadJoinSwitches(Console& console, const std::vector<std::string>& args,
                      RunSettings& settings) {
  RunState state;
  Reader reader{settings, state, console};
  for (std::size_t k = 2; k < args.size(); ++k) {
    const std::string& arg = args[k];
    if (!IsSwitch(arg, 'O') && !IsSwitch(arg, 'T') && !IsSwitch(arg, 'Q'))
      EndRunWith(console, {JoinSwitchOnly(arg)}, LinesTo::kStandardOutput);
    ReadArgument(reader, arg);
  }
  if (!TrimLeft(settings.OutputDir).empty()) PrepareOutputDir(settings, console);
  if (settings.ParamError) EndRun(1);
}

// With -T the result may replace a file, but never the manifest or a piece.
void CheckResultName(Console& console, const LoadedManifest& loaded, const std::string& path,
                     const std::string& shown, bool trample) {
  if (!EntryExists(path)) return;
  if (!trample) EndRunWith(console, OutputExists(shown), LinesTo::kStandardOutput);
  // What the final move could never replace (a directory) is refused before
  // a byte is copied.
  ReportDosError(console, ReplacementRefused(path));
  int16_t error = 0;
  int result = OpenExactForReading(path, error);
  if (result == 0) return;  // not a file: the final move reports it
  std::vector<std::string> sources = loaded.piece_paths;
  sources.push_back(loaded.path);
  for (const std::string& source : sources) {
    int handle = OpenExactForReading(source, error);
    bool same = handle != 0 && HandlesSameFile(handle, result);
    if (handle != 0) HandleClose(handle, error);
    if (same) EndRunWith(console, {ReplacesPieceOrManifest(shown)}, LinesTo::kStandardOutput);
  }
  HandleClose(result, error);
}

// The pieces that failed, named, and the run ends with nothing joined.
[[noreturn]] void StopOnFaults(Console& console, const LoadedManifest& loaded, bool range_whole) {
  for (std::size_t k = 0; k < loaded.faults.size(); ++k)
    if (loaded.faults[k] != PieceFault::kNone) SayLine(PieceLine(loaded, k));
  if (!range_whole && std::count(loaded.faults.begin(), loaded.faults.end(), PieceFault::kNone) ==
                          static_cast<long>(loaded.faults.size()))
    SayLine(RangeNotMade(loaded.shown_name));
  EndRunWith(console, {kNothingJoined}, LinesTo::kStandardOutput);
}

int RunJoin(Console& console, const std::vector<std::string>& args) {
  RunSettings settings;
  ReadJoinSwitches(console, args, settings);
  LoadedManifest loaded = LoadManifest(console, args[1]);
  BeginCheckProgress(!settings.ShowStatus);
  // A piece missing or of another length already: nothing can be joined,
  // and every other piece is still hashed, so that one run names them all.
  if (!LookAtPieces(loaded)) StopOnFaults(console, loaded, CheckPieceFiles(console, loaded));
  const Manifest& m = loaded.manifest;
  std::string shown = settings.OutputDir + m.input_name;
  std::string path = MadeNamePath(settings.OutputDir, m.input_name);
  CheckResultName(console, loaded, path, shown, settings.Trample);
  SetExitCleanup(ReleaseReservedBlocks);
  TempFile temp;
  ReportDosError(console, temp.Create(path));
  bool range_whole = CopyCheckedPieces(console, loaded, temp.handle(), shown);
  bool pieces_whole = std::all_of(loaded.faults.begin(), loaded.faults.end(),
                                  [](PieceFault f) { return f == PieceFault::kNone; });
  if (!pieces_whole || !range_whole) StopOnFaults(console, loaded, range_whole);
  // Another run may have put a file under the name since it was checked.
  int16_t moved = temp.Commit(settings.Trample);
  if (moved == kFileExists) EndRunWith(console, OutputExists(shown), LinesTo::kStandardOutput);
  ReportDosError(console, moved);
  // A quiet join says only what failed.
  if (settings.ShowStatus) SayLine(Joined(shown, m.pieces.size()));
  return 0;
}

}  // namespace

bool IsManifestRun(const std::vector<std::string>& args) {
  return !args.empty() && (args[0] == kVerify || args[0] == kJoin);
}

int RunManifest(Console& console, const std::vector<std::string>& args) {
  if (args.size() < 2) EndRunWith(console, {NeedsManifestName(args[0])}, LinesTo::kStandardOutput);
  bool quiet = args[0] == kVerify && ReadVerifySwitches(console, args);
  // Both check hashes: without the means to make one nothing is looked at.
  std::string what, why;
  if (!Sha256Available(what, why)) EndRunWith(console, {what, why}, LinesTo::kStandardOutput);
  if (args[0] == kVerify) return RunVerify(console, args[1], quiet);
  return RunJoin(console, args);
}

}  // namespace vorn
