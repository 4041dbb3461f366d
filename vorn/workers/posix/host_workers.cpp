// What the threads that copy need of a POSIX host.
#include "vorn/workers/host_workers.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <string_view>

#include "vorn/objects/object_files.h"

namespace vorn {

void RemovePieceNow(const char* path, int handle) {
  // A piece object is made only when it is closed, so one still being
  // written is nowhere to remove; its open upload is the exit cleanup's
  // (objects::EndHeldUploads). Its name is no local path either.
  if (objects::IsObjectHandle(handle)) return;
  if (path == nullptr || objects::IsObjectName(path)) return;
  unlink(path);
}

namespace {

// Linux tells it for the disk that holds the file system's device (for a
// partition, the disk above it); a host that does not tell, or a file
// system of no disk (tmpfs, a network), is taken not to turn. A virtual
// machine's disk (virtio) says it turns whatever lies beneath it, most
// often memory or flash, so its word is not taken. A loop device says what
// the device of its backing file said when it was set up, so the question
// goes to that device instead (a few levels deep at most).
bool DeviceTurns(dev_t device, int depth) {
  std::string dev =
      "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  char where[4096];
  ssize_t n = readlink(dev.c_str(), where, sizeof where - 1);
  if (n <= 0 || std::string_view(where, static_cast<std::size_t>(n)).find("/virtio") !=
                    std::string_view::npos)
    return false;
  std::string backing;
  if (std::ifstream in(dev + "/loop/backing_file"); std::getline(in, backing) && !backing.empty()) {
    struct stat st;
    return depth < 4 && stat(backing.c_str(), &st) == 0 && DeviceTurns(st.st_dev, depth + 1);
  }
  for (const char* queue : {"/queue/rotational", "/../queue/rotational"}) {
    std::ifstream in(dev + queue);
    int turning = 0;
    if (in >> turning) return turning == 1;
  }
  return false;
}

}  // namespace

bool OnTurningDisk(int handle) {
  struct stat st;
  return fstat(handle, &st) == 0 && DeviceTurns(st.st_dev, 0);
}

// The signals that end the process from outside it; the faults of its own
// are never held. Every thread but the run's own blocks them, so an ending
// runs on the run's thread, never in the middle of a body.
void WithEndingSignalsHeld(const std::function<void()>& body) {
  sigset_t ending;
  sigset_t outside;
  sigemptyset(&ending);
  for (int sig : {SIGHUP, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU})
    sigaddset(&ending, sig);
  pthread_sigmask(SIG_BLOCK, &ending, &outside);
  try {
    body();
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &outside, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &outside, nullptr);
}

void EnterEnding() {}

}  // namespace vorn
