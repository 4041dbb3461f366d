// A fresh temporary directory for the Windows file-layer tests, with small
// helpers to lay out files in it.
#pragma once

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/unit/fileio_test_dir.h"  // ReadAll

namespace vorn::testing {

class WinTestDir {
 public:
  WinTestDir() {
    static std::atomic<int> count{0};
    std::filesystem::path base = std::filesystem::temp_directory_path();
    // The process number repeats between runs under some hosts: the time
    // keeps the names apart.
    path_ = (base / ("vorn-wfile-" + std::to_string(GetCurrentProcessId()) + "-" +
                     std::to_string(GetTickCount64()) + "-" + std::to_string(count++)))
                .string();
    std::filesystem::create_directories(path_);
  }
  ~WinTestDir() {
    // Read-only files are made writable first, so that they can go.
    std::error_code ignored;
    using Walk = std::filesystem::recursive_directory_iterator;
    for (Walk it(path_, ignored); !ignored && it != Walk(); it.increment(ignored))
      SetFileAttributesA(it->path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
    // The long form reaches names deeper than the plain form's limit.
    std::filesystem::remove_all("\\\\?\\" + path_, ignored);
  }
  WinTestDir(const WinTestDir&) = delete;
  WinTestDir& operator=(const WinTestDir&) = delete;

  // The absolute name of `relative` inside the directory, "\" separated.
  std::string operator/(const std::string& relative) const { return path_ + "\\" + relative; }
  const std::string& Path() const { return path_; }

  std::string Write(const std::string& relative, const std::string& bytes) const {
    std::string name = *this / relative;
    std::ofstream(name, std::ios::binary) << bytes;
    return name;
  }

 private:
  std::string path_;
};

}  // namespace vorn::testing
