// What every fuzz target shares: a console with no keys, a scratch
// directory to work in, and ends of the run that become exceptions.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/unit/test_console.h"
#include "vorn/base/way_out.h"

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

// True when validation would make the output directory outside the scratch
// directory: an absolute name, or one that climbs out through "..". Such
// an input is not validated, since its run would create directories
// anywhere on the host.
inline bool OutsideScratch(const std::string& output_dir) {
  std::size_t first = 0;
  while (first < output_dir.size() && static_cast<unsigned char>(output_dir[first]) <= ' ') ++first;
  if (first < output_dir.size() && (output_dir[first] == '/' || output_dir[first] == '\\'))
    return true;
  return output_dir.find("..") != std::string::npos;
}

// True when the text may name a device or a kernel file (in any case, with
// either separator): read as a parameter file it would never end.
inline bool MayNameDevice(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const char* dir : {"/dev", "/proc", "/sys"})
    if (folded.find(dir) != std::string::npos) return true;
  return false;
}

// Empties the scratch directory, so that an input's run does not depend on
// what earlier inputs created there (and a crash it shows is reproducible).
inline void ClearScratch() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(".", ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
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
