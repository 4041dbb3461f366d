// The command-line reader: arguments and parameter files into RunSettings.
#include "vorn/cmdline/reader.h"

#include "vorn/cmdline/number.h"
#include "vorn/cmdline/return_str.h"
#include "vorn/cmdline/text.h"
#include "vorn/console/messages.h"
#include "vorn/fileio/handles.h"
#include "vorn/fileio/names.h"

namespace vorn {
namespace {

constexpr std::string_view kSwitchChars = "/-";

// The switches that take a number, with their error lines.
struct NumberSwitch {
  char letter;
  bool is_real;
  const char* message;
};

constexpr NumberSwitch kNumberSwitches[] = {
    {'B', true, "Error specifying beginning column--"},
    {'E', true, "Error specifying ending column--"},
    {'G', false, "Error specifying starting file number--"},
    {'L', true, "Error specifying search limit--"},
    {'M', false, "Error specifying maximum number of vorns--"},
    {'P', false, "Error specifying number of partitions--"},
    {'S', true, "Error specifying file size--"},
};

const NumberSwitch* FindNumberSwitch(char letter) {
  for (const NumberSwitch& sw : kNumberSwitches)
    if (sw.letter == letter) return &sw;
  return nullptr;
}

Real* RealSetting(RunSettings& s, char letter) {
  switch (letter) {
    case 'B':
      return &s.BeginByte;
    case 'E':
      return &s.EndByte;
    case 'L':
      return &s.SearchLimit;
    default:
      return &s.PartitionSize;
  }
}

// The integer settings take a value that fits in 16 bits.
void SetInteger(RunSettings& s, char letter, int16_t v) {
  switch (letter) {
    case 'G':
      s.StartFileNum = v;
      break;
    case 'M':
      s.MaxPieces = v;
      break;
    default:
      s.NumPartitions = v;
      break;
  }
}

int64_t IntegerSetting(const RunSettings& s, char letter) {
  switch (letter) {
    case 'G':
      return s.StartFileNum;
    case 'M':
      return s.MaxPieces;
    default:
      return s.NumPartitions;
  }
}

// Reads the value into the setting; false when it is not a number (the
// setting then holds 0).
bool StoreNumber(RunSettings& s, const NumberSwitch& sw, std::string_view value) {
  if (sw.is_real) return ReadSize(value, *RealSetting(s, sw.letter));
  int16_t v = 0;
  bool ok = ReadFittingInteger(value, v);
  SetInteger(s, sw.letter, v);
  return ok;
}

bool SettingNegative(RunSettings& s, const NumberSwitch& sw) {
  if (sw.is_real) return *RealSetting(s, sw.letter) < Real();
  return IntegerSetting(s, sw.letter) < 0;
}

void ApplyNumberSwitch(Reader& reader, const NumberSwitch& sw, const std::string& value_text) {
  RunSettings& s = reader.Settings;
  std::string value = Cut(value_text, kValueText);
  if (sw.letter == 'P') {
    s.UsePartitions = true;
    s.UseSize = false;
  } else if (sw.letter == 'S') {
    s.UseSize = true;
    s.UsePartitions = false;
  }
  bool failed = false;
  std::string letter(1, sw.letter);
  if (TrimRight(value).empty()) {
    MissingValue(reader, letter, false);
  } else {
    failed = !StoreNumber(s, sw, value);
  }
  bool report;
  if (sw.letter == 'M') {
    report = failed;
    if (!failed && s.MaxPieces == 0) s.MaxPieces = kDefaultMaxPieces;
  } else {
    if (sw.letter == 'L' && !failed && s.SearchLimit == Real()) {
      s.SearchLimit = Real(kDefaultSearchLimit);
    }
    report = failed || SettingNegative(s, sw);
  }
  if (report) {
    reader.Con.WriteLn(std::string(sw.message) + value);
    s.ParamError = true;
  }
}

void ApplyInputSwitch(Reader& reader, std::string_view letter, const std::string& value) {
  RunSettings& s = reader.Settings;
  s.InputFName = UpperCase(value);
  StripLeading(s.InputFName);
  StripTrailing(s.InputFName);
  MakeUpper(s.InputFName);
  NoteTypedName(TrimLeft(TrimRight(value)));
  s.InputIsStandard = false;
  if (!s.InputFName.empty()) {
    s.HaveInputName = true;
  } else {
    MissingValue(reader, letter, true);
  }
}

void ApplyOutputSwitch(Reader& reader, std::string_view letter, const std::string& value) {
  if (value.empty()) {
    MissingValue(reader, letter, true);
    return;
  }
  reader.Settings.OutputDir = UpperCase(value);
  NoteTypedName(TrimLeft(TrimRight(value)));
}

// The switches without a value: whatever follows the letter is ignored.
void ApplyFlagSwitch(Reader& reader, char letter) {
  RunSettings& s = reader.Settings;
  switch (letter) {
    case 'A':
      s.BreakAfter = true, s.BreakBefore = false;
      break;
    case 'C':
      s.IgnoreCase = false;
      break;
    case 'D':
      s.DebugMode = true;
      break;
    case 'H':
      s.BreakAfter = false, s.BreakBefore = true;
      break;
    case 'Q':
      s.ShowStatus = false;
      break;
    case 'R':
      s.UseReturn = true, s.ExactBreak = false;
      break;
    case 'T':
      s.Trample = true;
      break;
    case 'W':
      s.BreakEach = true, s.UsePartitions = true, s.UseSize = false;
      reader.State.PieceSize = Real(int16_t{1});
      break;
    case 'X':
      s.ExactBreak = true, s.UseReturn = false;
      break;
    case 'Z':
      s.NoCtrlZ = true;
      break;
    default:
      break;  // a letter the table does not list does nothing
  }
}

void ApplySwitch(Reader& reader, const std::string& arg) {
  std::string token = GetToken(arg, 2, kSwitchChars);
  // A switch character alone has no letter and, like an unlisted letter,
  // does nothing.
  if (token.empty()) return;
  char letter = UpperCase(token.substr(0, 1))[0];
  std::string letter_text(1, letter);
  std::string value = arg.substr(2);
  if (const NumberSwitch* sw = FindNumberSwitch(letter)) {
    ApplyNumberSwitch(reader, *sw, value);
  } else if (letter == 'I') {
    ApplyInputSwitch(reader, letter_text, value);
  } else if (letter == 'O') {
    ApplyOutputSwitch(reader, letter_text, value);
  } else if (letter == 'N') {
    TakeReturnStr(reader, letter_text, value);
  } else if (letter == 'F') {
    ReadParamFile(reader, value);
  } else {
    ApplyFlagSwitch(reader, letter);
  }
}

// An absolute path begins with the switch character "/": it is a file name
// when it holds a second "/" or names something that exists. "/" alone is
// the switch character without a letter, as "-" alone is.
bool IsAbsoluteName(const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '/') return false;
  return arg.find('/', 1) != std::string::npos || ExistsAsTyped(arg);
}

void TakeInputName(Reader& reader, const std::string& arg) {
  RunSettings& s = reader.Settings;
  s.InputFName = UpperCase(arg);
  NoteTypedName(arg);
  s.HaveInputName = true;
  s.InputIsStandard = false;
  if (s.DebugMode) reader.Con.WriteLn("InputFName = " + s.InputFName);
}

// "-" alone names standard input. It takes the name /dev/stdin gives it, so
// that its pieces are STDIN.1, STDIN.2, ... and its manifest records it as
// that name does; the run opens standard input itself, on every host.
constexpr std::string_view kStandardInputArg = "-";
constexpr std::string_view kStandardInputName = "/dev/stdin";

void TakeStandardInput(Reader& reader) {
  TakeInputName(reader, std::string(kStandardInputName));
  reader.Settings.InputIsStandard = true;
}

// Options beyond the original are whole arguments.
constexpr std::string_view kManifestOption = "--manifest";
constexpr std::string_view kHeaderOption = "--header";
constexpr std::string_view kStemOption = "--stem=";
constexpr std::string_view kAtMostOption = "--at-most";

// An option beyond the original: "--" and a word.
bool IsLongOption(std::string_view arg) {
  return arg.size() > 2 && arg.substr(0, 2) == "--";
}

// An option that takes a number after "=", with the values it allows and
// the setting that receives it.
struct ValueOption {
  std::string_view prefix;
  int16_t most;
  const char* what;
  int16_t RunSettings::*setting;
};

constexpr ValueOption kValueOptions[] = {
    {"--header=", kMaxHeaderLines, "header lines", &RunSettings::HeaderLines},
    {"--digits=", kMaxPieceDigits, "digits", &RunSettings::PieceDigits},
    {"--threads=", kMaxCopyThreads, "threads", &RunSettings::CopyThreads},
    {"--recovery=", kMaxRecoverySlices, "recovery slices", &RunSettings::RecoverySlices},
};

// Reads the value by the number rules; one outside 1 to `most` is refused
// with a line naming the whole argument.
void ApplyValueOption(Reader& reader, const ValueOption& option, const std::string& arg) {
  int16_t value = 0;
  if (ReadFittingInteger(arg.substr(option.prefix.size()), value) && value >= 1 &&
      value <= option.most) {
    reader.Settings.*option.setting = value;
    // A recovery set is listed in the manifest, which it implies.
    if (option.setting == &RunSettings::RecoverySlices) reader.Settings.Manifest = true;
    return;
  }
  reader.Con.WriteLn("Error specifying " + arg + ": " + option.what + " from 1 to " +
                     std::to_string(option.most) + ".");
  reader.Settings.ParamError = true;
}

// A stem of the pieces' names is a plain file name: the pieces go where -O
// says, so it holds no directory separator and no drive colon, and it is
// neither empty nor made only of dots (".", "..", and names a host may take
// for them).
bool IsPlainStem(std::string_view name) {
  if (name.find_first_of("/\\:") != std::string_view::npos) return false;
  return name.find_first_not_of('.') != std::string_view::npos;
}

// --stem=NAME: kept as spelled, for the pieces' names are spelled as the
// program spells them.
void ApplyStemOption(Reader& reader, const std::string& arg) {
  std::string name = arg.substr(kStemOption.size());
  if (IsPlainStem(name)) {
    reader.Settings.PieceStem = name;
    return;
  }
  for (const std::string& line : StemNotPlain(arg)) reader.Con.WriteLn(line);
  reader.Settings.ParamError = true;
}

// A long option among the switches. The runs of their own must come first;
// every other word vorn does not know is refused, so that a mistyped
// option never becomes a switch of its first letter. --help and --version
// reach here only from a parameter file, where they are the switches they
// always were (--help is -H).
void ApplyLongOption(Reader& reader, const std::string& arg) {
  for (const ValueOption& option : kValueOptions) {
    if (arg.substr(0, option.prefix.size()) == option.prefix) {
      ApplyValueOption(reader, option, arg);
      return;
    }
  }
  if (arg.substr(0, kStemOption.size()) == kStemOption) {
    ApplyStemOption(reader, arg);
  } else if (arg == kManifestOption) {
    reader.Settings.Manifest = true;
  } else if (arg == kHeaderOption) {
    reader.Settings.HeaderLines = 1;
  } else if (arg == kAtMostOption) {
    reader.Settings.AtMost = true;
  } else if (IsConventionOption(arg)) {
    ApplySwitch(reader, arg);
  } else if (arg == "--verify" || arg == "--join" || arg == "--repair") {
    reader.Con.WriteLn(arg + " must come first.");
    reader.Settings.ParamError = true;
  } else {
    reader.Con.WriteLn("Unknown option " + arg);
    reader.Settings.ParamError = true;
  }
}

}  // namespace

std::vector<std::string> CommandTailWords(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  for (const std::string& arg : args) {
    std::size_t i = 0;
    while (i < arg.size()) {
      while (i < arg.size() && static_cast<unsigned char>(arg[i]) <= ' ') ++i;
      std::size_t start = i;
      while (i < arg.size() && static_cast<unsigned char>(arg[i]) > ' ') ++i;
      if (i > start) words.push_back(arg.substr(start, i - start));
    }
  }
  return words;
}

bool InputIsStandardInput(const RunSettings& settings) {
  if (!settings.HaveInputName) return false;
  return settings.InputIsStandard || NamesOpenFile(settings.InputFName, kStandardInput);
}

bool IsConventionOption(std::string_view arg) {
  return arg == "--help" || arg == "--version";
}

void ReadCommandLine(const std::vector<std::string>& words, RunSettings& settings, RunState& state,
                     Console& console) {
  Reader reader{settings, state, console};
  reader.ReturnStrOpen = false;
  for (const std::string& word : words) {
    if (!reader.ReturnStrOpen && IsConventionOption(word)) {
      console.WriteLn(word + " must be given alone.");
      settings.ParamError = true;
    } else {
      ReadArgument(reader, word);
    }
  }
}

void ReadArgument(Reader& reader, const std::string& arg) {
  if (reader.ReturnStrOpen) {
    ContinueReturnStr(reader, arg);
  } else if (IsLongOption(arg)) {
    ApplyLongOption(reader, arg);
  } else if (arg == kStandardInputArg) {
    TakeStandardInput(reader);
  } else if (!arg.empty() && kSwitchChars.find(arg[0]) != std::string_view::npos &&
             !IsAbsoluteName(arg)) {
    ApplySwitch(reader, arg);
  } else {
    TakeInputName(reader, arg);
  }
}

void MissingValue(Reader& reader, std::string_view letter, bool is_string) {
  Console& con = reader.Con;
  con.WriteLn();
  con.WriteLn("You used the " + std::string(letter) +
              " switch, but no parameter value was specified.");
  con.WriteLn(std::string(letter) +
              (is_string ? " must be followed by a string." : " must be followed by a number."));
  reader.Settings.ParamError = true;
}

}  // namespace vorn
