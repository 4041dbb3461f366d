// The run sequence of vorn, from the defaults to the exit code.
#include "vorn/run/run.h"

#include "vorn/base/way_out.h"
#include "vorn/cmdline/reader.h"
#include "vorn/cmdline/return_str.h"
#include "vorn/console/help.h"
#include "vorn/console/panel.h"
#include "vorn/fileio/errors.h"
#include "vorn/fileio/handles.h"
#include "vorn/fileio/stream_input.h"
#include "vorn/run/manifest_runs.h"
#include "vorn/run/plan.h"
#include "vorn/run/store_names.h"
#include "vorn/run/stream.h"
#include "vorn/run/writer.h"

namespace vorn {

void SplitInput(RunSettings& settings, RunState& state, Console& console, RangeCopier copy_range) {
  state.InHandle = settings.InputIsStandard
                       ? HandleOpenStandardInput(state.DosError)
                       : HandleOpen(settings.InputFName, kReadOnly, state.DosError);
  ReportDosError(console, state.DosError);
  // Standard input's bytes are then the input's: none of them is a key.
  if (InputIsStandardInput(settings)) console.IgnoreKeys();
  if (HandleIsStream(state.InHandle)) return SplitStream(settings, state, console);
  MeasureInput(state, console);
  ShowPanelHead(console, settings, settings.InputFName, state.InputSize);
  LimitRange(settings, state);
  ShowRange(console, settings, settings.BeginByte, settings.EndByte, state.InputSize);
  MakePlan(settings, state);
  ShowExtractSize(console, settings, state.ExtractSize, state.InputSize);
  ApplyEachOccurrence(settings, state);
  ShowPlan(console, settings, settings.NumPartitions, state.PieceSize);
  PlaceInput(settings, state, console);
  WritePieces(settings, state, console, copy_range);
}

namespace {

// "--help" shows the help pages, "--version" one line with the version;
// each only as the sole argument (with others the reader refuses them).
bool RunConvention(Console& console, const std::vector<std::string>& args) {
  if (args.size() != 1 || !IsConventionOption(args[0])) return false;
  if (args[0] == "--help") {
    ShowHelp(console);
  } else {
    console.WriteLn(std::string("vorn ") + kVersionText);
  }
  return true;
}

}  // namespace

int RunVorn(Console& console, const std::vector<std::string>& args, RangeCopier copy_range) {
  if (RunConvention(console, args)) return 0;
  if (IsManifestRun(args)) {
    SetHeapPlace("RunManifest");
    return RunManifest(console, args);
  }
  RunSettings settings;
  RunState state;
  std::vector<std::string> words = CommandTailWords(args);
  if (words.empty()) {
    ShowHelp(console);
    return 0;
  }
  SetHeapPlace("ReadCommandLine");
  ReadCommandLine(words, settings, state, console);
  RefuseStoreObjects(console, {settings.InputFName, settings.OutputDir}, LinesTo::kScreen);
  // An input named as standard input holds its bytes from the start: the
  // key polls of the decoding below must not take them for keys.
  if (InputIsStandardInput(settings)) console.IgnoreKeys();
  // -W seeks the return string whatever -X says, and so does --header.
  if (settings.UseReturn || settings.BreakEach || settings.HeaderLines > 0)
    DecodeReturnStr(console, settings.ReturnStr);
  SetHeapPlace("Validate");
  Validate(settings, state, console);
  if (settings.ParamError) return 1;
  SetHeapPlace("SplitInput");
  SplitInput(settings, state, console, copy_range);
  return 0;
}

}  // namespace vorn
