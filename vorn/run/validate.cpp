// Validation of the settings, after the command line has been read.
#include "vorn/cmdline/text.h"
#include "vorn/console/messages.h"
#include "vorn/fileio/handles.h"
#include "vorn/run/at_most.h"
#include "vorn/run/run.h"

namespace vorn {
namespace {

bool WholeFileRange(const RunSettings& s) {
  return s.BeginByte == Real(int16_t{1}) && EndsAtEndOfFile(s);
}

// The ending byte is the end of the file, whatever the file's size: no
// beginning byte lies after it. A number given with -E is compared as it is.
bool BeginsAfterEnd(const RunSettings& s) {
  return !EndsAtEndOfFile(s) && s.BeginByte > s.EndByte;
}

void Fail(RunSettings& s, Console& console, std::string_view line) {
  console.WriteLn(line);
  s.ParamError = true;
}

// --at-most caps the pieces of -S, and a cap must leave a byte of the
// range room beside the end mark (the header is known only once found).
void ValidateAtMost(RunSettings& s, Console& console) {
  if (!s.AtMost) return;
  if (s.BreakEach) {
    Fail(s, console, AtMostWith("W"));
  } else if (!s.UseSize) {
    Fail(s, console, AtMostWith("P"));
  } else if (s.PartitionSize > Real() && AtMostRoom(s, 0) < 1) {
    for (const std::string& line :
         AtMostNoRoom(s.PartitionSize.Whole().Trunc64("Validate"), 0, !s.NoCtrlZ))
      Fail(s, console, line);
  }
}

}  // namespace

void PrepareOutputDir(RunSettings& settings, Console& console) {
  std::string& dir = settings.OutputDir;
  StripLeading(dir);
  StripTrailing(dir);
  // Either separator may end the name; the one kept is added back below.
  if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  int16_t error = 0;
  MakeDir(dir, error);
  if (error == kPathNotFound) Fail(settings, console, "Error attempting to make " + dir);
  dir += '\\';
}

void Validate(RunSettings& s, RunState& /*state*/, Console& console) {
  if (s.BeginByte < Real(int16_t{1})) s.BeginByte = Real(int16_t{1});
  if (BeginsAfterEnd(s))
    Fail(s, console, "The beginning byte cannot be greater than the ending byte.");
  if (s.NumPartitions == 0) Fail(s, console, "Invalid number of partitions specified.");
  if (s.NumPartitions == kNoPartitionsGiven) s.NumPartitions = WholeFileRange(s) ? 2 : 1;
  if (!TrimLeft(s.OutputDir).empty()) PrepareOutputDir(s, console);
  if (s.UseSize && s.PartitionSize <= Real()) {
    Fail(s, console, "-S option used, but no size entered or size <= 0.");
    Fail(s, console, "Size must be positive when this option is used.");
  }
  if (s.UsePartitions && s.NumPartitions <= 0) {
    Fail(s, console, "-P option used, but no number of partitions entered or partitions <= 0.");
    Fail(s, console, "Partitions must be positive when this option is used.");
  }
  ValidateAtMost(s, console);
  if (!s.HaveInputName) {
    console.WriteLn();
    Fail(s, console, "No input file name found.");
  }
}

}  // namespace vorn
