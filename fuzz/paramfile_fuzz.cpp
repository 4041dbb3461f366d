// Parameter-file contents: any file, read by -F, is read to its end and
// leaves the settings within their capacities. A file that names itself
// (in any spelling) is read once per naming, not without end.
#include <fstream>

#include "fuzz/fuzz_support.h"
#include "vorn/cmdline/reader.h"
#include "vorn/run/run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorn;
  fuzz::SetUpProcess();
  std::string_view text = fuzz::Text(data, size);
  // A line naming a device (or standard input) would read without end.
  if (text.find("/dev") != text.npos || text.find("/proc") != text.npos) return 0;
  {
    std::ofstream file("p", std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  vorn::testing::TestConsole tc;
  RunSettings settings;
  RunState state;
  try {
    ReadCommandLine({"-Fp"}, settings, state, tc.console);
    fuzz::Check(settings.ReturnStr.size() <= 255, "the return string keeps its capacity");
    Validate(settings, state, tc.console);
  } catch (const fuzz::RunEnded&) {
    // A file named in it that exists but cannot be opened ends the run.
  }
  return 0;
}
