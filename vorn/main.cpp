// vorn: splits one big file into numbered pieces.
#include <string>
#include <vector>

#include "vorn/base/way_out.h"
#include "vorn/console/host_console.h"
#include "vorn/console/host_start.h"
#include "vorn/run/run.h"
#ifndef _WIN32
#include "vorn/objects/object_files.h"
#endif

int main(int argc, char** argv) {
#ifndef _WIN32
  // A process started by a run's ending to abort the uploads it left.
  if (vorn::objects::RunEndHeldUploads(argc, argv)) return 0;
#endif
  vorn::InstallHeapHandler();
  bool stdout_open = vorn::HoldStandardStreams();
  vorn::HostConsole host(stdout_open ? 1 : -1);
  std::vector<std::string> args = vorn::CommandLineWords(argc, argv);
  vorn::EndRun(vorn::RunVorn(host.Get(), args));
}
