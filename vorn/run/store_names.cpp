// Names of objects of a store where the host build reads none.
#include "vorn/run/store_names.h"

#include "vorn/fileio/host.h"

namespace vorn {

bool NamesStoreObject(std::string_view name) {
  constexpr std::string_view kScheme = "s3://";
  std::size_t start = name.find_first_not_of(" \t");
  // An empty or all-blank name stops here, since npos is no valid count for remove_prefix.
  if (start == std::string_view::npos) return false;
  name.remove_prefix(start);
  if (name.size() < kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i]) return false;
  }
  return true;
}

void RefuseStoreObjects(Console& console, const std::vector<std::string_view>& names, LinesTo to) {
  // A host that reads objects lets every name through unexamined; elsewhere the first match ends
  // the run.
  if (HostReadsObjects()) return;
  for (std::string_view name : names)
    if (NamesStoreObject(name)) EndRunWith(console, {kObjectsNeedPosix}, to);
}

}  // namespace vorn
