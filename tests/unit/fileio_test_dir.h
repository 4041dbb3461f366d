// A fresh temporary directory for the file-layer tests, with small helpers
// to lay out files in it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "vorn/fileio/names.h"

namespace vorn::testing {

class TestDir {
 public:
  // A name nobody has taken: creating it fails for a name that exists. The
  // name is short, so that messages naming a file inside still fit a line.
  TestDir() {
    std::random_device random;
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
      char tag[16];
      std::snprintf(tag, sizeof tag, "vorn-%08x", static_cast<unsigned>(random()));
      std::filesystem::path dir = base / tag;
      if (std::filesystem::create_directory(dir)) {
        path_ = dir.generic_string();
        return;
      }
    }
  }
  ~TestDir() {
    // Read-only files are made writable first: Windows removes no other.
    std::error_code ignored;
    using Walk = std::filesystem::recursive_directory_iterator;
    for (Walk it(path_, ignored); !ignored && it != Walk(); it.increment(ignored)) {
      if (it->symlink_status(ignored).type() == std::filesystem::file_type::regular)
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
  }
  TestDir(const TestDir&) = delete;
  TestDir& operator=(const TestDir&) = delete;

  // The absolute name of `relative` inside the directory.
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }
  const std::string& Path() const { return path_; }

  std::string Write(const std::string& relative, const std::string& bytes) const {
    std::string name = *this / relative;
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    std::ofstream(name, std::ios::binary) << bytes;
    return name;
  }
  std::string MakeDirectory(const std::string& relative) const {
    std::string name = *this / relative;
    std::filesystem::create_directories(name);
    return name;
  }

 private:
  std::string path_;
};

// Letters that repeat with a period that no page or block size divides, so
// that bytes moved to a wrong place show.
inline std::string LetterPattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  return s;
}

// Takes every write permission from the file, as a read-only file has it
// on either host.
inline void MakeReadOnly(const std::string& name) {
  using std::filesystem::perms;
  std::filesystem::permissions(name, perms::owner_write | perms::group_write | perms::others_write,
                               std::filesystem::perm_options::remove);
}

// The null device's name as the file layer takes it, from each host's
// test helpers.
std::string NullDeviceName();

inline std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a test from inside another working directory, for relative names.
class InDirectory {
 public:
  // The resolver's names were found from another directory: forgotten.
  explicit InDirectory(const std::string& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
    ForgetTypedNames();
  }
  ~InDirectory() {
    std::filesystem::current_path(saved_);
    ForgetTypedNames();
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path saved_;
};

}  // namespace vorn::testing
