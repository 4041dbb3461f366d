// What every fuzz target shares: a console with no keys, a scratch
// directory to work in, and ends of the run that become exceptions.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "tests/unit/test_console.h"
#include "vorn/console/console.h"

namespace vorn::fuzz {

// Thrown in place of ending the process: the run ended with this code.
struct RunEnded {
  int code;
};

[[noreturn]] inline void ThrowRunEnded(int code) {
  throw RunEnded{code};
}

// Runs in a fresh directory of its own under TMPDIR (or /tmp), so that
// files and directories the input names (-F, -O) stay there, and turns
// every end of the run into RunEnded.
inline void SetUpProcess() {
  static bool done = false;
  if (done) return;
  done = true;
  const char* tmp = getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vorn-fuzz-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr || chdir(dir.c_str()) != 0) {
    std::perror("scratch directory");
    std::abort();
  }
  SetRunEndHook(ThrowRunEnded);
}

// A check of the harness: a broken invariant is a crash libFuzzer reports
// and keeps the input of.
inline void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

inline std::string_view Text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace vorn::fuzz
