// Error reporting: the file errors that end the run, and FileExists.
#include "vorn/fileio/errors.h"

#include "vorn/base/way_out.h"
#include "vorn/cmdline/text.h"
#include "vorn/console/messages.h"
#include "vorn/fileio/handles.h"
#include "vorn/fileio/host.h"
#include "vorn/fileio/textfile.h"

namespace vorn {
namespace {

struct NumberedText {
  int16_t number;
  const char* text;
};

constexpr NumberedText kDosErrorMessages[] = {
    {kFileNotFound, "File not found"},
    {kPathNotFound, "Path not found"},
    {kTooManyOpenFiles, "Too many files open"},
    {kAccessDenied, "Access denied"},
    {kInvalidHandle, "Invalid handle"},
    {kSeekError, "Seek error"},
    {kWriteFault, "Write fault"},
    {kReadFault, "Read fault"},
    {kGeneralFailure, "General failure"},
};

constexpr NumberedText kIOResultMessages[] = {
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many files open"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
};

template <std::size_t N>
const char* FindText(const NumberedText (&table)[N], int16_t number) {
  for (const NumberedText& entry : table)
    if (entry.number == number) return entry.text;
  return nullptr;
}

// Exit codes are one byte: a number that does not fit, or would read as
// success, still ends the run as a failure.
int ExitCodeFor(int16_t number) {
  return number > 0 && number < 256 ? number : 255;
}

}  // namespace

std::string DosErrorMessage(int16_t n) {
  if (const char* text = FindText(kDosErrorMessages, n)) return text;
  return "DOS error " + std::to_string(n);
}

void ReportDosError(Console& console, int16_t n) {
  if (n == 0) return;
  console.WriteLn(DosErrorMessage(n));
  // The number says little of what a store refused: its own words follow,
  // on standard error, where a quiet run and a transcript keep them apart.
  WriteLines(console, {HostErrorDetail()}, LinesTo::kStandardError);
  EndRun(ExitCodeFor(n));
}

std::string IOResultMessage(int16_t result) {
  if (const char* text = FindText(kIOResultMessages, result)) return text;
  return "Unknown I/O error:  " + IntToStr(result, 3);
}

void CheckIO(Console& console) {
  int16_t result = IOResult();
  if (result == 0) return;
  console.GotoXY(1, 24);
  console.ClearEol();
  console.GotoXY(1, 25);
  console.ClearEol();
  console.Write(static_cast<char>(kBell));
  console.WriteLn(IOResultMessage(result));
  console.WriteLn("Terminating program");
  EndRun(ExitCodeFor(result));
}

bool FileExists(std::string_view name) {
  // The empty name is standard input, which is always there.
  bool exists = name.empty() || HostNamesUsableFile(name);
  // The test leaves no pending result behind, whatever was pending before.
  IOResult();
  return exists;
}

}  // namespace vorn
