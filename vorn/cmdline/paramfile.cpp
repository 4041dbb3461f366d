// -F: parameter files, one argument per line, nested in place.
#include <algorithm>
#include <vector>

#include "vorn/cmdline/reader.h"
#include "vorn/cmdline/text.h"
#include "vorn/fileio/errors.h"
#include "vorn/fileio/handles.h"
#include "vorn/fileio/textfile.h"

namespace vorn {
namespace {

// The parameter files open at this moment, outermost first. One reading of
// the command line runs at a time, and each file leaves the chain when its
// reading ends, so the chain is empty between readings.
std::vector<FileIdentity>& OpenChain() {
  static std::vector<FileIdentity> chain;
  return chain;
}

// Keeps the file in the chain while its lines are read, however the
// reading is left.
class ChainLink {
 public:
  explicit ChainLink(const TextFile& file) {
    FileIdentity identity;
    if (file.Identify(identity)) {
      OpenChain().push_back(identity);
      linked_ = true;
    }
  }
  ChainLink(const ChainLink&) = delete;
  ChainLink& operator=(const ChainLink&) = delete;
  ~ChainLink() {
    if (linked_) OpenChain().pop_back();
  }

 private:
  bool linked_ = false;
};

// A file already open higher in the chain, under this name or another one.
// Reading it again would read its -F line again, and so on without end: a
// file naming itself three times would be read 3^16 times.
bool AlreadyOpen(const std::string& fname) {
  FileIdentity identity;
  if (!IdentifyFile(fname, identity)) return false;
  const std::vector<FileIdentity>& chain = OpenChain();
  return std::find(chain.begin(), chain.end(), identity) != chain.end();
}

// A missing parameter file: asks whether to go on; true for an answer
// beginning with Y or y.
bool AskContinue(Reader& reader, const std::string& fname) {
  reader.Con.WriteLn("Parameter file not found--" + fname);
  reader.Con.Write("Continue? ");
  // An input named so far that is standard input holds the split's bytes,
  // not the answer: the answer is then empty.
  if (InputIsStandardInput(reader.Settings)) {
    reader.Con.IgnoreKeys();
  }
  std::string answer = reader.Con.ReadLine(kAnswerText);
  return !answer.empty() && UpperCase(answer.substr(0, 1)) == "Y";
}

}  // namespace

void ReadParamFile(Reader& reader, const std::string& fname) {
  if (reader.ParamFileDepth >= kMaxParamFileDepth || AlreadyOpen(fname)) {
    reader.Con.WriteLn("Parameter files nested too deeply--" + fname);
    reader.Settings.ParamError = true;
    return;
  }
  if (!FileExists(fname) && !AskContinue(reader, fname)) return;
  TextFile file;
  file.Open(fname);
  CheckIO(reader.Con);
  ChainLink link(file);
  ++reader.ParamFileDepth;
  while (!file.Eof()) {
    // A line is one argument, whatever its length: the argument's own
    // rules decide how much of it a setting keeps, as on the command line.
    std::string line = file.ReadLine();
    StripLeading(line);
    StripTrailing(line);
    if (!line.empty()) ReadArgument(reader, line);
  }
  --reader.ParamFileDepth;
  file.Close();
}

}  // namespace vorn
