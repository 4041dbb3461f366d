// Name resolution on POSIX: separators, and each path part found without
// regard to case.
#include "vorn/fileio/names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "vorn/fileio/host.h"
#include "vorn/objects/object_files.h"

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

// The entries of one directory, by their folded names, each folded name
// giving its first entry in byte order. A run that writes many pieces into
// one directory would otherwise read the whole directory again for every
// new name. A listing is used while its directory is unchanged (same inode,
// size, modification and change times); the names the program creates
// there itself are added as they are made.
struct DirectoryListing {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};
  bool readable = false;
  std::unordered_map<std::string, std::string> first_by_folded;
};

// One listing per directory searched, so that resolving names in two
// directories in turn (the input's and the pieces') reads neither again.
// A run searches few directories; the cache is emptied should it grow.
constexpr std::size_t kMaxListings = 64;
std::unordered_map<std::string, DirectoryListing> listings;

bool StatDirectory(const std::string& dir, struct stat& st) {
  return stat(dir.empty() ? "." : dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ListingCurrent(const DirectoryListing& listing, const struct stat& st) {
  return listing.dev == st.st_dev && listing.ino == st.st_ino && listing.size == st.st_size &&
         SameTime(listing.mtime, st.st_mtim) && SameTime(listing.ctime, st.st_ctim);
}

void Remember(std::unordered_map<std::string, std::string>& map, const std::string& name) {
  auto [it, inserted] = map.try_emplace(Folded(name), name);
  if (!inserted && name < it->second) it->second = name;
}

void ReadListing(const std::string& dir, const struct stat& st, DirectoryListing& listing) {
  listing = DirectoryListing{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, false, {}};
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return;
  listing.readable = true;
  while (dirent* entry = readdir(d)) Remember(listing.first_by_folded, entry->d_name);
  closedir(d);
}

DirectoryListing& ListingOf(const std::string& dir, const struct stat& st) {
  if (listings.size() >= kMaxListings && listings.find(dir) == listings.end()) listings.clear();
  auto [it, fresh] = listings.try_emplace(dir);
  if (fresh || !it->second.readable || !ListingCurrent(it->second, st))
    ReadListing(dir, st, it->second);
  return it->second;
}

// The entry of `dir` equal to `part` with a-z folded to A-Z; the first in
// byte order when several are, `part` itself when none is.
std::string MatchInDirectory(const std::string& dir, const std::string& part) {
  struct stat st;
  if (!StatDirectory(dir, st)) return part;
  const DirectoryListing& listing = ListingOf(dir, st);
  auto it = listing.first_by_folded.find(Folded(part));
  return it == listing.first_by_folded.end() ? part : it->second;
}

std::string WithSlashes(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The directories already resolved, by their spelling before resolution
// ("OUT/" gives "out/"): a run writing thousands of pieces into one
// directory resolves it once, not once per name. A run takes a directory
// as it first found it, but for what the program creates itself: an entry
// is dropped when the program creates a name it passes through, and all
// when a typed name is learnt.
std::unordered_map<std::string, std::string> resolved_dirs;

// The part as found in the directory that `resolved` names so far.
std::string ResolvePart(const std::string& resolved, const std::string& part) {
  if (part.empty() || part == "." || part == "..") return part;
  if (ExistsAsWritten(resolved + part)) return part;
  return MatchInDirectory(resolved, part);
}

}  // namespace

// An object's name is no path: it is never matched against directories,
// and its host path is the spelling the store is asked for.
bool ExistsAsTyped(std::string_view name) {
  if (objects::IsObjectName(name)) return false;
  struct stat st;
  return name.find('\0') == std::string_view::npos && stat(std::string(name).c_str(), &st) == 0;
}

void ForgetResolvedNames() {
  resolved_dirs.clear();
}

std::string ResolveNameUncached(std::string_view name) {
  if (objects::IsObjectName(name)) return objects::ObjectSpelling(name);
  std::string path = WithSlashes(TypedSpelling(name));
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

std::string ResolveName(std::string_view name) {
  if (objects::IsObjectName(name)) return objects::ObjectSpelling(name);
  std::string path = WithSlashes(TypedSpelling(name));
  std::size_t last = path.rfind('/');
  if (last == std::string::npos) return ResolvePart("", path);
  std::string dir = path.substr(0, last + 1);
  auto it = resolved_dirs.find(dir);
  if (it == resolved_dirs.end()) {
    if (resolved_dirs.size() >= kMaxListings) resolved_dirs.clear();
    it = resolved_dirs.emplace(dir, ResolveNameUncached(dir)).first;
  }
  return it->second + ResolvePart(it->second, path.substr(last + 1));
}

std::string ResolveMadeName(std::string_view name) {
  if (objects::IsObjectName(name)) return objects::ObjectSpelling(name);
  std::size_t last = name.find_last_of("/\\");
  if (last == std::string_view::npos) return std::string(name);
  return ResolveName(name.substr(0, last + 1)) + std::string(name.substr(last + 1));
}

namespace {

// A directory resolved through a name the program has just created (in any
// case) may now resolve differently: it is resolved afresh.
void ForgetDirectoriesThrough(const std::string& path) {
  std::string through = Folded(path) + "/";
  std::erase_if(resolved_dirs, [&through](const auto& entry) {
    return Folded(entry.second).compare(0, through.size(), through) == 0;
  });
}

}  // namespace

void NoteNameCreated(const std::string& path) {
  ForgetDirectoriesThrough(path);
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  auto it = listings.find(dir);
  struct stat st;
  if (it == listings.end() || !StatDirectory(dir, st)) return;
  DirectoryListing& listing = it->second;
  Remember(listing.first_by_folded, name);
  listing.size = st.st_size;
  listing.mtime = st.st_mtim;
  listing.ctime = st.st_ctim;
}

}  // namespace vorn
