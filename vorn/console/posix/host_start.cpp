// How vorn starts on a POSIX host: descriptors 0 to 2 and argv.
#include "vorn/console/host_start.h"

#include <fcntl.h>
#include <unistd.h>

namespace vorn {
namespace {

// A standard descriptor that is not open is taken by /dev/null. Returns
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

bool HoldStandardStreams() {
  HoldStandardDescriptor(0);
  bool stdout_open = HoldStandardDescriptor(1);
  HoldStandardDescriptor(2);
  return stdout_open;
}

// The shell has already split the command line into words.
std::vector<std::string> CommandLineWords(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace vorn
