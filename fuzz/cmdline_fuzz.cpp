// The command-line reader, validation and the plan on any command tail:
// no fault, and a plan that validation let through covers the range
// exactly with pieces of at least one byte.
#include <fstream>

#include "fuzz/fuzz_support.h"
#include "vorn/base/way_out.h"
#include "vorn/cmdline/reader.h"
#include "vorn/cmdline/return_str.h"
#include "vorn/run/plan.h"
#include "vorn/run/run.h"

namespace vorn {
namespace {

const Real kOne = Real(int16_t{1});

void CheckPlan(const RunSettings& s, const RunState& st) {
  fuzz::Check(s.BeginByte >= kOne, "the first byte is at least 1");
  fuzz::Check(s.EndByte <= st.InputSize, "the range ends within the file");
  fuzz::Check(st.ExtractSize == s.EndByte.Whole() - s.BeginByte.Whole() + kOne,
              "the extract size is the range's");
  if (st.ExtractSize <= Real()) return;
  fuzz::Check(st.PieceSize >= kOne && !st.PieceSize.HasFraction(),
              "pieces are whole bytes, at least one");
  fuzz::Check(s.NumPartitions >= 1, "at least one piece");
  fuzz::Check(Real(s.NumPartitions) * st.PieceSize >= st.ExtractSize ||
                  (s.BreakEach && st.PieceSize == kOne),
              "the pieces cover the range");
}

void PlanFor(RunSettings s, double input_size) {
  RunState st;
  st.InputSize = Real::FromDouble(input_size);
  try {
    LimitRange(s, st);
    MakePlan(s, st);
    CheckPlan(s, st);
    ApplyEachOccurrence(s, st);
  } catch (const fuzz::RunEnded& e) {
    // A count of pieces beyond the Real's range is a runtime error.
    fuzz::Check(e.code == kFloatOverflow || e.code == kInvalidFloatOp,
                "the plan ends the run only with a Real fault");
  }
}

bool SameSettings(const RunSettings& a, const RunSettings& b) {
  return a.InputFName == b.InputFName && a.HaveInputName == b.HaveInputName &&
         a.OutputDir == b.OutputDir && a.BeginByte == b.BeginByte && a.EndByte == b.EndByte &&
         a.NumPartitions == b.NumPartitions && a.PartitionSize == b.PartitionSize &&
         a.UsePartitions == b.UsePartitions && a.UseSize == b.UseSize &&
         a.UseReturn == b.UseReturn && a.ExactBreak == b.ExactBreak && a.ReturnStr == b.ReturnStr &&
         a.BreakAfter == b.BreakAfter && a.BreakBefore == b.BreakBefore &&
         a.SearchLimit == b.SearchLimit && a.IgnoreCase == b.IgnoreCase &&
         a.BreakEach == b.BreakEach && a.StartFileNum == b.StartFileNum &&
         a.MaxPieces == b.MaxPieces && a.NoCtrlZ == b.NoCtrlZ && a.ShowStatus == b.ShowStatus &&
         a.Trample == b.Trample && a.DebugMode == b.DebugMode && a.ParamError == b.ParamError &&
         a.InputIsStandard == b.InputIsStandard && a.PieceStem == b.PieceStem;
}

bool NamesParamFile(const std::string& word) {
  return word.size() >= 2 && (word[0] == '-' || word[0] == '/') &&
         (word[1] == 'F' || word[1] == 'f');
}

// The same words, one a line in a parameter file, give the same settings
// and the same screen: a line is read as the argument it holds.
void CheckSameFromParamFile(const std::vector<std::string>& words, const RunSettings& direct,
                            const std::string& screen) {
  // --help and --version are refused among other words of the command line
  // but keep their old meaning in a parameter file.
  for (const std::string& word : words)
    if (NamesParamFile(word) || vorn::IsConventionOption(word)) return;
  {
    std::ofstream file("words.txt", std::ios::binary | std::ios::trunc);
    for (const std::string& word : words) file << word << '\n';
  }
  vorn::testing::TestConsole tc;
  RunSettings settings;
  RunState state;
  ReadCommandLine({"-Fwords.txt"}, settings, state, tc.console);
  fuzz::Check(SameSettings(settings, direct), "a parameter file gives the settings its words give");
  fuzz::Check(tc.Rows() == screen, "a parameter file writes what its words write");
}

}  // namespace
}  // namespace vorn

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorn;
  fuzz::SetUpProcess();
  fuzz::ClearScratch();
  std::string_view text = fuzz::Text(data, size);
  // A parameter file that never ends (a device) would only hang the run.
  if (fuzz::MayNameDevice(text)) return 0;
  vorn::testing::TestConsole tc;
  RunSettings settings;
  RunState state;
  try {
    std::vector<std::string> words = CommandTailWords({std::string(text)});
    ReadCommandLine(words, settings, state, tc.console);
    CheckSameFromParamFile(words, settings, tc.Rows());
    if (settings.UseReturn) DecodeReturnStr(tc.console, settings.ReturnStr);
    if (fuzz::OutsideScratch(settings.OutputDir)) return 0;
    Validate(settings, state, tc.console);
  } catch (const fuzz::RunEnded&) {
    return 0;  // a parameter file that could not be opened
  }
  fuzz::Check(settings.ReturnStr.size() <= 255, "the return string keeps its capacity");
  if (settings.ParamError) return 0;
  fuzz::Check(settings.NumPartitions != kNoPartitionsGiven, "the number of pieces is decided");
  for (double input_size : {0.0, 1.0, 4096.0, 10000.0, 5e9}) PlanFor(settings, input_size);
  return 0;
}
