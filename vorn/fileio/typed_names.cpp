// The names as the user typed them, which every host's resolver tries first.
#include <algorithm>
#include <unordered_map>

#include "vorn/fileio/host.h"
#include "vorn/fileio/names.h"

namespace vorn {
namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// The form in which names are compared: separators made "/".
std::string WithSlashes(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string Folded(std::string path) {
  for (char& c : path)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return path;
}

// The names as the user typed them (no trailing separator), by the
// program's spelling of them: a-z folded, separators made "/".
std::unordered_map<std::string, std::string> typed_names;

}  // namespace

void NoteTypedName(std::string_view typed) {
  std::string spelling(typed);
  while (spelling.size() > 1 && IsSeparator(spelling.back())) spelling.pop_back();
  if (spelling.empty()) return;
  typed_names[Folded(WithSlashes(spelling))] = spelling;
  ForgetResolvedNames();
}

void ForgetTypedNames() {
  typed_names.clear();
  ForgetResolvedNames();
}

std::string TypedSpelling(std::string_view name) {
  std::string path = WithSlashes(name);
  std::size_t best = 0;
  const std::string* spelling = nullptr;
  for (const auto& [key, typed] : typed_names) {
    bool boundary =
        path.size() == key.size() || (path.size() > key.size() && path[key.size()] == '/');
    if (key.size() > best && boundary && path.compare(0, key.size(), key) == 0) {
      best = key.size();
      spelling = &typed;
    }
  }
  std::string result(name);
  if (spelling != nullptr) result.replace(0, best, *spelling);
  return result;
}

}  // namespace vorn
