// Name resolution: separators, and each path part found without regard to case.
#include "vorn/fileio/names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace vorn {
namespace {

char FoldCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

bool ExistsAsWritten(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` equal to `part` with a-z folded to A-Z; the first in
// byte order when several are, `part` itself when none is.
std::string MatchInDirectory(const std::string& dir, const std::string& part) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return part;
  std::vector<std::string> matches;
  while (dirent* entry = readdir(d)) {
    if (SameFolded(entry->d_name, part)) matches.emplace_back(entry->d_name);
  }
  closedir(d);
  if (matches.empty()) return part;
  return *std::min_element(matches.begin(), matches.end());
}

// The part as found in the directory that `resolved` names so far.
std::string ResolvePart(const std::string& resolved, const std::string& part) {
  if (part.empty() || part == "." || part == "..") return part;
  if (ExistsAsWritten(resolved + part)) return part;
  return MatchInDirectory(resolved, part);
}

}  // namespace

std::string ResolveName(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  std::string resolved;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? slash : slash - start);
    resolved += ResolvePart(resolved, part);
    if (slash == std::string::npos) break;
    resolved += '/';
    start = slash + 1;
  }
  return resolved;
}

}  // namespace vorn
