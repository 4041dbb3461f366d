// The runs that read a manifest: --verify MANIFEST checks the pieces,
// --join MANIFEST puts the range back together from them.
#include "vorn/run/manifest_runs.h"

#include <algorithm>
#include <deque>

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
#include "vorn/recovery/set_check.h"
#include "vorn/run/run.h"
#include "vorn/run/store_names.h"

namespace vorn {
namespace {

constexpr std::string_view kVerify = "--verify";
constexpr std::string_view kJoin = "--join";
constexpr std::string_view kRepair = "--repair";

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
// --repair takes -T too, as the runs that write do: it changes nothing, since
// replacing the bad files is what a repair is asked for.
bool ReadVerifySwitches(Console& console, const std::vector<std::string>& args) {
  bool quiet = false;
  for (std::size_t k = 2; k < args.size(); ++k) {
    if (args[0] == kRepair && IsSwitch(args[k], 'T')) continue;
    if (!IsSwitch(args[k], 'Q'))
      EndRunWith(console, {args[0] == kRepair ? kRepairTakesOneName : kVerifyTakesOneName},
                 LinesTo::kStandardOutput);
    quiet = true;
  }
  return quiet;
}

std::size_t CountBad(const std::vector<PieceFault>& faults) {
  return static_cast<std::size_t>(std::count_if(
      faults.begin(), faults.end(), [](PieceFault f) { return f != PieceFault::kNone; }));
}

// The recovery files' lines, as the pieces' are; true when all are whole.
bool SayRecoveryFiles(const LoadedManifest& loaded, const recovery::RecoveryCheck& check,
                      bool quiet) {
  std::size_t failed = CountBad(check.faults);
  for (std::size_t k = 0; k < check.faults.size(); ++k)
    if (check.faults[k] != PieceFault::kNone || !quiet)
      SayLine(recovery::RecoveryFileLine(loaded, check, k));
  if (failed > 0 && !quiet) SayLine(RecoveryFilesFailed(failed, check.faults.size()));
  return failed == 0;
}

void SayLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) SayLine(line);
}

int RunVerify(Console& console, const std::string& name, bool quiet) {
  LoadedManifest loaded = LoadManifest(console, name);
  BeginCheckProgress(quiet);
  bool range_whole = CheckPieceFiles(console, loaded);
  bool whole = SayPieces(loaded, range_whole, quiet);
  if (loaded.manifest.recovery.empty()) return whole ? 0 : 1;
  recovery::RecoveryCheck check = recovery::CheckRecoveryFiles(console, loaded);
  whole = SayRecoveryFiles(loaded, check, quiet) && whole;
  // What the recovery data can do for the bad pieces, quiet or not.
  if (CountBad(loaded.faults) > 0)
    SayLines(recovery::PlanLines(recovery::PlanRebuild(loaded, check)));
  return whole ? 0 : 1;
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
  auto is_open_file = [&](const std::string& source) {
    int handle = OpenExactForReading(source, error);
    bool same = handle != 0 && HandlesSameFile(handle, result);
    if (handle != 0) HandleClose(handle, error);
    return same;
  };
  std::vector<std::string> sources = loaded.piece_paths;
  sources.push_back(loaded.path);
  for (const std::string& source : sources)
    if (is_open_file(source))
      EndRunWith(console, {ReplacesPieceOrManifest(shown)}, LinesTo::kStandardOutput);
  // The recovery data is read while the output is made, and is the set's
  // only copy of what it can rebuild.
  for (const std::string& source : loaded.recovery_paths)
    if (is_open_file(source))
      EndRunWith(console, {ReplacesRecoveryFile(shown)}, LinesTo::kStandardOutput);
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

// The bad pieces and recovery files named, what the recovery data cannot
// do, and the run ends with `last` (nothing joined or repaired).
[[noreturn]] void StopUnrebuilt(Console& console, const LoadedManifest& loaded,
                                const recovery::RecoveryCheck& check,
                                const recovery::RebuildPlan& plan, const char* last) {
  for (std::size_t k = 0; k < loaded.faults.size(); ++k)
    if (loaded.faults[k] != PieceFault::kNone) SayLine(PieceLine(loaded, k));
  SayRecoveryFiles(loaded, check, true);
  SayLines(recovery::PlanLines(plan));
  EndRunWith(console, {last}, LinesTo::kStandardOutput);
}

// The rebuilt files of the bad pieces: temporary files beside them, each
// checked against the manifest before it is used.
class RebuiltPieces {
 public:
  // Rebuilds the plan's pieces, or ends the run with `last`.
  RebuiltPieces(Console& console, LoadedManifest& loaded, const recovery::RecoveryCheck& check,
                const recovery::RebuildPlan& plan, const char* last)
      : files_(plan.bad.size()) {
    std::vector<int> handles;
    for (std::size_t c = 0; c < plan.bad.size(); ++c) {
      ReportDosError(console, files_[c].Create(loaded.piece_paths[plan.bad[c]]));
      handles.push_back(files_[c].handle());
    }
    ReportDosError(console, recovery::RebuildPieces(console, loaded, check, plan, handles));
    if (!recovery::RebuiltPiecesMatch(console, loaded, plan, handles))
      EndRunWith(console, {kRebuiltNotRecorded, last}, LinesTo::kStandardOutput);
  }
  TempFile& file(std::size_t c) { return files_[c]; }

 private:
  std::deque<TempFile> files_;
};

// The copy into a temporary file beside the result, put in place when the
// pieces and the range are whole; false (nothing put in place) otherwise.
bool CopyAndPlace(Console& console, const RunSettings& settings, LoadedManifest& loaded,
                  bool& range_whole) {
  const Manifest& m = loaded.manifest;
  std::string shown = settings.OutputDir + m.input_name;
  std::string path = MadeNamePath(settings.OutputDir, m.input_name);
  SetExitCleanup(ReleaseReservedBlocks);
  TempFile temp;
  ReportDosError(console, temp.Create(path));
  range_whole = CopyCheckedPieces(console, loaded, temp.handle(), shown);
  if (CountBad(loaded.faults) > 0 || !range_whole) return false;
  // Another run may have put a file under the name since it was checked.
  int16_t moved = temp.Commit(settings.Trample);
  if (moved == kFileExists) EndRunWith(console, OutputExists(shown), LinesTo::kStandardOutput);
  ReportDosError(console, moved);
  return true;
}

// The join of pieces some of which are bad (every piece judged): the bad
// ones rebuilt from the recovery data, then all joined.
int JoinRebuilding(Console& console, const RunSettings& settings, LoadedManifest& loaded) {
  const Manifest& m = loaded.manifest;
  recovery::RecoveryCheck check = recovery::CheckRecoveryFiles(console, loaded);
  recovery::RebuildPlan plan = recovery::PlanRebuild(loaded, check);
  if (plan.solution.solved != recovery::Solved::kYes)
    StopUnrebuilt(console, loaded, check, plan, kNothingJoined);
  std::string shown = settings.OutputDir + m.input_name;
  CheckResultName(console, loaded, MadeNamePath(settings.OutputDir, m.input_name), shown,
                  settings.Trample);
  for (std::size_t k : plan.bad) SayLine(PieceLine(loaded, k));
  SayRecoveryFiles(loaded, check, true);
  if (plan.solution.took_others) SayLine(kSingularTookOthers);
  RebuiltPieces rebuilt(console, loaded, check, plan, kNothingJoined);
  for (std::size_t c = 0; c < plan.bad.size(); ++c) {
    loaded.rebuilt[plan.bad[c]] = rebuilt.file(c).handle();
    loaded.faults[plan.bad[c]] = PieceFault::kNone;
  }
  bool range_whole = false;
  if (!CopyAndPlace(console, settings, loaded, range_whole))
    StopOnFaults(console, loaded, range_whole);
  if (settings.ShowStatus) {
    for (std::size_t k : plan.bad) SayLine(Rebuilt(m.pieces[k].name));
    SayLine(Joined(shown, m.pieces.size()));
  }
  return 0;
}

int RunJoin(Console& console, const std::vector<std::string>& args) {
  RunSettings settings;
  ReadJoinSwitches(console, args, settings);
  LoadedManifest loaded = LoadManifest(console, args[1]);
  BeginCheckProgress(!settings.ShowStatus);
  bool recovery = !loaded.manifest.recovery.empty();
  // A piece missing or of another length already: nothing can be joined
  // without the recovery data, and every other piece is still hashed, so
  // that one run names them all.
  if (!LookAtPieces(loaded)) {
    bool range_whole = CheckPieceFiles(console, loaded);
    if (!recovery || CountBad(loaded.faults) == 0) StopOnFaults(console, loaded, range_whole);
    return JoinRebuilding(console, settings, loaded);
  }
  const Manifest& m = loaded.manifest;
  std::string shown = settings.OutputDir + m.input_name;
  std::string path = MadeNamePath(settings.OutputDir, m.input_name);
  CheckResultName(console, loaded, path, shown, settings.Trample);
  bool range_whole = false;
  if (!CopyAndPlace(console, settings, loaded, range_whole)) {
    if (!recovery || CountBad(loaded.faults) == 0) StopOnFaults(console, loaded, range_whole);
    return JoinRebuilding(console, settings, loaded);
  }
  // A quiet join says only what failed.
  if (settings.ShowStatus) SayLine(Joined(shown, m.pieces.size()));
  return 0;
}

// Makes each damaged recovery file again from the pieces, now whole, and
// puts it in place where it is the file the manifest records; the number
// made again, and false when one could not be.
bool RemakeRecoveryFiles(Console& console, const LoadedManifest& loaded,
                         const recovery::RecoveryCheck& check, bool quiet, std::size_t& made) {
  bool all = true;
  made = 0;
  for (std::size_t k = 0; k < check.faults.size(); ++k) {
    if (check.faults[k] == PieceFault::kNone) continue;
    const std::string& name = loaded.manifest.recovery[k].name;
    TempFile temp;
    ReportDosError(console, temp.Create(check.paths[k]));
    ReportDosError(console, recovery::RemakeRecoveryFile(console, loaded, check, k, temp.handle()));
    // A set another program made is not remade byte for byte: it is left.
    if (!recovery::FileMatches(console, temp.handle(), loaded.manifest.recovery[k].digest)) {
      temp.Discard();
      SayLine(RecoveryNotRemade(name));
      all = false;
      continue;
    }
    ReportDosError(console, temp.Commit(true));
    ++made;
    if (!quiet) SayLine(Remade(name));
  }
  return all;
}

// --repair: the bad pieces rebuilt in place, each put in place once its
// rebuilt file matches the manifest, then the damaged recovery files made
// again from the whole pieces.
int RunRepair(Console& console, const std::string& name, bool quiet) {
  LoadedManifest loaded = LoadManifest(console, name);
  BeginCheckProgress(quiet);
  bool range_whole = CheckPieceFiles(console, loaded);
  std::size_t bad = CountBad(loaded.faults);
  if (loaded.manifest.recovery.empty()) {
    bool whole = SayPieces(loaded, range_whole, quiet);
    if (!whole) EndRunWith(console, {kNoRecoveryFiles, kNothingRepaired}, LinesTo::kStandardOutput);
    if (!quiet) SayLine(kNothingToRepair);
    return 0;
  }
  recovery::RecoveryCheck check = recovery::CheckRecoveryFiles(console, loaded);
  std::size_t bad_files = CountBad(check.faults);
  if (bad == 0 && (bad_files == 0 || !range_whole)) {
    bool whole = SayPieces(loaded, range_whole, quiet);
    whole = SayRecoveryFiles(loaded, check, quiet) && whole;
    if (!whole) EndRunWith(console, {kNothingRepaired}, LinesTo::kStandardOutput);
    if (!quiet) SayLine(kNothingToRepair);
    return 0;
  }
  recovery::RebuildPlan plan = recovery::PlanRebuild(loaded, check);
  if (bad == 0 && !plan.usable) {
    SayRecoveryFiles(loaded, check, true);
    EndRunWith(console, {kNoRecoveryFileDescribes, kNothingRepaired}, LinesTo::kStandardOutput);
  }
  if (plan.solution.solved != recovery::Solved::kYes)
    StopUnrebuilt(console, loaded, check, plan, kNothingRepaired);
  for (std::size_t k : plan.bad) SayLine(PieceLine(loaded, k));
  SayRecoveryFiles(loaded, check, true);
  if (plan.solution.took_others) SayLine(kSingularTookOthers);
  if (bad > 0) {
    RebuiltPieces rebuilt(console, loaded, check, plan, kNothingRepaired);
    for (std::size_t c = 0; c < plan.bad.size(); ++c) {
      // The bad piece's file, or whatever is left of it, is replaced.
      ReportDosError(console, rebuilt.file(c).Commit(true));
      if (!quiet) SayLine(Rebuilt(loaded.manifest.pieces[plan.bad[c]].name));
    }
  }
  std::size_t made = 0;
  bool remade = RemakeRecoveryFiles(console, loaded, check, quiet, made);
  if (!quiet) SayLine(Repaired(bad, made));
  return remade ? 0 : 1;
}

}  // namespace

bool IsManifestRun(const std::vector<std::string>& args) {
  return !args.empty() && (args[0] == kVerify || args[0] == kJoin || args[0] == kRepair);
}

int RunManifest(Console& console, const std::vector<std::string>& args) {
  if (args.size() < 2) EndRunWith(console, {NeedsManifestName(args[0])}, LinesTo::kStandardOutput);
  // The manifest's name, and a join's place, before anything is opened.
  std::vector<std::string_view> names = {args[1]};
  if (args[0] == kJoin)
    for (std::size_t k = 2; k < args.size(); ++k)
      if (IsSwitch(args[k], 'O')) names.push_back(std::string_view(args[k]).substr(2));
  RefuseStoreObjects(console, names, LinesTo::kStandardOutput);
  bool quiet = args[0] != kJoin && ReadVerifySwitches(console, args);
  // Both check hashes: without the means to make one nothing is looked at.
  std::string what, why;
  if (!Sha256Available(what, why)) EndRunWith(console, {what, why}, LinesTo::kStandardOutput);
  if (args[0] == kVerify) return RunVerify(console, args[1], quiet);
  if (args[0] == kRepair) return RunRepair(console, args[1], quiet);
  return RunJoin(console, args);
}

}  // namespace vorn
