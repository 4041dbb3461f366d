// -F: parameter files, one argument per line, nested in place.
#include "vorn/cmdline/reader.h"
#include "vorn/cmdline/text.h"
#include "vorn/fileio/errors.h"
#include "vorn/fileio/textfile.h"

namespace vorn {
namespace {

// A missing parameter file: asks whether to go on; true for an answer
// beginning with Y or y.
bool AskContinue(Reader& reader, const std::string& fname) {
  reader.Con.WriteLn("Parameter file not found--" + fname);
  reader.Con.Write("Continue? ");
  std::string answer = reader.Con.ReadLine(kAnswerText);
  return !answer.empty() && UpperCase(answer.substr(0, 1)) == "Y";
}

}  // namespace

void ReadParamFile(Reader& reader, const std::string& fname) {
  // A file that names itself, directly or through others, would otherwise
  // be opened again and again until the host runs out of files.
  if (reader.ParamFileDepth >= kMaxParamFileDepth) {
    reader.Con.WriteLn("Parameter files nested too deeply--" + fname);
    reader.Settings.ParamError = true;
    return;
  }
  if (!FileExists(fname) && !AskContinue(reader, fname)) return;
  TextFile file;
  file.Open(fname);
  CheckIO(reader.Con);
  ++reader.ParamFileDepth;
  while (!file.Eof()) {
    std::string line = file.ReadLine(kShortText);
    StripLeading(line);
    StripTrailing(line);
    if (!line.empty()) ReadArgument(reader, line);
  }
  --reader.ParamFileDepth;
  file.Close();
}

}  // namespace vorn
