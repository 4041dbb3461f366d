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
  fuzz::ClearScratch();
  std::string_view text = fuzz::Text(data, size);
  // A line naming a device (or standard input) would read without end.
  if (fuzz::MayNameDevice(text)) return 0;
  {
    std::ofstream file("p", std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  // Read twice: nothing of one reading (the files it had open) is left to
  // change the next.
  std::string screens[2];
  RunSettings settings[2];
  for (int reading = 0; reading < 2; ++reading) {
    vorn::testing::TestConsole tc;
    RunState state;
    try {
      ReadCommandLine({"-Fp"}, settings[reading], state, tc.console);
    } catch (const fuzz::RunEnded&) {
      return 0;  // a file named in it that exists but cannot be opened
    }
    fuzz::Check(settings[reading].ReturnStr.size() <= 255, "the return string keeps its capacity");
    screens[reading] = tc.Rows();
  }
  fuzz::Check(screens[0] == screens[1], "a second reading writes what the first wrote");
  fuzz::Check(settings[0].InputFName == settings[1].InputFName &&
                  settings[0].ReturnStr == settings[1].ReturnStr &&
                  settings[0].ParamError == settings[1].ParamError,
              "a second reading gives the settings of the first");
  if (fuzz::OutsideScratch(settings[0].OutputDir)) return 0;
  vorn::testing::TestConsole tc;
  RunState state;
  try {
    Validate(settings[0], state, tc.console);
  } catch (const fuzz::RunEnded&) {
  }
  return 0;
}
