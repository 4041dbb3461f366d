// vorn: splits one big file into numbered pieces.
#include <string>
#include <vector>

#include "vorn/base/way_out.h"
#include "vorn/console/host_console.h"
#include "vorn/console/host_start.h"
#include "vorn/run/run.h"

int main(int argc, char** argv) {
  vorn::InstallHeapHandler();
  bool stdout_open = vorn::HoldStandardStreams();
  vorn::HostConsole host(stdout_open ? 1 : -1);
  std::vector<std::string> args = vorn::CommandLineWords(argc, argv);
  vorn::EndRun(vorn::RunVorn(host.Get(), args));
}
