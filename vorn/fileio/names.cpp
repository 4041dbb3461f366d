// Name resolution: separators, and each path part found without regard to case.
#include "vorn/fileio/names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace vorn {
namespace {

char FoldCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool ExistsAsWritten(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldCase(c);
  return folded;
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The entries of the directory last searched, by their folded names, each
// folded name giving its first entry in byte order. A run that writes many
// pieces into one directory would otherwise read the whole directory again
// for every new name. The listing is used while the directory is unchanged
// (same inode, size, modification and change times); the names the
// program creates there itself are added as they are made.
struct DirectoryListing {
  std::string dir;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};
  std::unordered_map<std::string, std::string> first_by_folded;
};

DirectoryListing listing;

bool StatDirectory(const std::string& dir, struct stat& st) {
  return stat(dir.empty() ? "." : dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ListingCurrent(const std::string& dir, const struct stat& st) {
  return listing.dir == dir && listing.dev == st.st_dev && listing.ino == st.st_ino &&
         listing.size == st.st_size && SameTime(listing.mtime, st.st_mtim) &&
         SameTime(listing.ctime, st.st_ctim);
}

void Remember(std::unordered_map<std::string, std::string>& map, const std::string& name) {
  auto [it, inserted] = map.try_emplace(Folded(name), name);
  if (!inserted && name < it->second) it->second = name;
}

void ReadListing(const std::string& dir, const struct stat& st) {
  listing = DirectoryListing{dir, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, {}};
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) {
    listing.dir.clear();
    return;
  }
  while (dirent* entry = readdir(d)) Remember(listing.first_by_folded, entry->d_name);
  closedir(d);
}

// The entry of `dir` equal to `part` with a-z folded to A-Z; the first in
// byte order when several are, `part` itself when none is.
std::string MatchInDirectory(const std::string& dir, const std::string& part) {
  struct stat st;
  if (!StatDirectory(dir, st)) return part;
  if (!ListingCurrent(dir, st)) ReadListing(dir, st);
  auto it = listing.first_by_folded.find(Folded(part));
  return it == listing.first_by_folded.end() ? part : it->second;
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

void NoteNameCreated(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  struct stat st;
  if (listing.dir != dir || !StatDirectory(dir, st)) return;
  Remember(listing.first_by_folded, name);
  listing.size = st.st_size;
  listing.mtime = st.st_mtim;
  listing.ctime = st.st_ctim;
}

}  // namespace vorn
