// vorn: splits one big file into numbered pieces.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "vorn/console/host_console.h"
#include "vorn/run/run.h"

namespace {

// A standard descriptor that is not open is taken by /dev/null, so that no
// file the run opens can land on it and receive the transcript. Returns
// false when the descriptor was not open.
bool HoldStandardDescriptor(int fd) {
  if (fcntl(fd, F_GETFD) != -1) return true;
  int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  if (null_fd >= 0 && null_fd != fd) {
    dup2(null_fd, fd);
    close(null_fd);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  HoldStandardDescriptor(0);
  bool stdout_open = HoldStandardDescriptor(1);
  HoldStandardDescriptor(2);
  vorn::HostConsole host(stdout_open ? 1 : -1);
  std::vector<std::string> args(argv + 1, argv + argc);
  vorn::EndRun(host.Get(), vorn::RunVorn(host.Get(), args));
}
