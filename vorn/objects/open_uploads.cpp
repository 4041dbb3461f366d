// What an ending leaves: the open uploads and the objects made but not yet
// kept sit in slots that the exit cleanup reads. The cleanup may run in a
// signal handler, where no request can be made and nothing allocated: it
// builds the arguments of a process of the program's own from what the
// slots hold, starts it and waits for it a few seconds at most; that
// process aborts the uploads and removes the objects.
#include "vorn/objects/open_uploads.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "vorn/base/way_out.h"
#include "vorn/objects/credentials.h"
#include "vorn/objects/object_files.h"

extern char** environ;

namespace vorn::objects {
namespace {

constexpr int kSlots = 1024;
// How long the run waits for the process that ends what it left.
constexpr long kWaitMilliseconds = 5'000;
constexpr long kPollMilliseconds = 10;

// The kinds of what a slot holds, as the process's arguments name them.
constexpr char kUploadMark[] = "upload";
constexpr char kObjectMark[] = "object";

// Each slot's arguments, preformatted: the kind, the bucket, the key and
// (for an upload) its id, each ended by a NUL, then one more NUL. Taken by
// the cleanup, a text is never freed (it may be in a signal handler).
std::atomic<bool> slot_taken[kSlots];
std::atomic<char*> held_text[kSlots];

// The cleanup's storage: the program's path and the arguments built.
char self_path[4096];
std::atomic<bool> self_known{false};
constexpr int kMostArguments = 1 + 4 * kSlots;
char* arguments[kMostArguments + 1];
char end_argument[kEndUploadsArgument.size() + 1];

void FirstHold() {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;
  kEndUploadsArgument.copy(end_argument, kEndUploadsArgument.size());
  ssize_t n = readlink("/proc/self/exe", self_path, sizeof self_path - 1);
  if (n > 0) {
    self_path[n] = '\0';
    self_known.store(true);
  }
  AddExitCleanup(EndHeldUploads);
}

int Hold(const char* mark, const ObjectName& object, std::string_view upload_id) {
  FirstHold();
  std::string text(mark);
  text.push_back('\0');
  text += object.bucket;
  text.push_back('\0');
  text += object.key;
  text.push_back('\0');
  if (!upload_id.empty()) {
    text += upload_id;
    text.push_back('\0');
  }
  for (int slot = 0; slot < kSlots; ++slot) {
    bool free = false;
    if (!slot_taken[slot].compare_exchange_strong(free, true)) continue;
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    held_text[slot].store(copy);
    return slot;
  }
  return -1;
}

void Pause(long milliseconds) {
  timespec pause{0, milliseconds * 1'000'000};
  nanosleep(&pause, nullptr);
}

}  // namespace

int HoldOpenUpload(const ObjectName& object, std::string_view upload_id) {
  return Hold(kUploadMark, object, upload_id.empty() ? std::string_view("-") : upload_id);
}

int HoldMadeObject(const ObjectName& object) {
  return Hold(kObjectMark, object, {});
}

void LetGoOfHeld(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  delete[] held_text[slot].exchange(nullptr);
  slot_taken[slot].store(false);
}

int BuildEndArguments() {
  int count = 0;
  arguments[count++] = end_argument;
  for (int slot = 0; slot < kSlots && count + 4 <= kMostArguments; ++slot) {
    char* text = held_text[slot].exchange(nullptr);
    if (text == nullptr) continue;
    char* at = text;
    const bool upload = std::strcmp(at, kUploadMark) == 0;
    const int fields = upload ? 4 : 3;
    for (int k = 0; k < fields; ++k) {
      arguments[count++] = at;
      at += std::strlen(at) + 1;
    }
  }
  arguments[count] = nullptr;
  return count - 1;
}

char* const* EndArguments() {
  return arguments;
}

void EndHeldUploads() {
  if (!self_known.load()) return;
  if (BuildEndArguments() == 0) return;
  pid_t child = vfork();
  if (child == 0) {
    execve(self_path, arguments, environ);
    _exit(127);
  }
  if (child < 0) return;
  for (long waited = 0; waited < kWaitMilliseconds; waited += kPollMilliseconds) {
    int status = 0;
    pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child || (ended < 0 && errno != EINTR)) return;
    Pause(kPollMilliseconds);
  }
  kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

bool RunEndHeldUploads(int argc, char** argv) {
  if (argc < 1 || argv[0] != kEndUploadsArgument) return false;
  // A second Ctrl-C or the terminal's hangup must not cut this short: the
  // run that started it kills it past its time.
  signal(SIGINT, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  StoreSettings settings;
  std::string detail;
  if (ReadStoreSettings(settings, detail) != SettingsProblem::kNone) return true;
  HttpSettings http;
  http.connect_timeout_ms = 2'000;
  http.low_speed_seconds = 2;
  RetryPolicy retry;
  retry.attempts = 2;
  retry.base = std::chrono::milliseconds(50);
  retry.cap = std::chrono::milliseconds(200);
  S3Client store(std::move(settings), http, retry);
  for (int k = 1; k < argc;) {
    const std::string_view mark = argv[k];
    if (mark == kUploadMark && k + 3 < argc) {
      store.AbortMultipartUpload(argv[k + 1], argv[k + 2], argv[k + 3]);
      k += 4;
    } else if (mark == kObjectMark && k + 2 < argc) {
      store.DeleteObject(argv[k + 1], argv[k + 2]);
      k += 3;
    } else {
      break;
    }
  }
  return true;
}

}  // namespace vorn::objects
