// Name resolution: how a name the user typed is found on the host. Every
// operation that takes a file name resolves it here, in one place.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// The host path for a name: the longest leading part of it that the user
// typed (see NoteTypedName) is spelled as typed. Names are never cut, and
// the empty name stays empty. On Windows, which finds names without regard
// to case and takes both separators, that is all. On POSIX every "\"
// becomes "/", and each part of the path that does not exist as written is
// matched against its directory's entries with a-z equal to A-Z (nothing
// else folded), the first match in byte order winning; a part with no match
// is used as written. There a directory part is resolved once and then
// taken as found, but for the names the program creates (NoteNameCreated),
// so that many names in one directory cost no more than names in the
// current one.
std::string ResolveName(std::string_view name);
// The same, resolving every part afresh; the reference for ResolveName.
std::string ResolveNameUncached(std::string_view name);
// The host path for a name the program made (a piece): its directory is
// resolved as by ResolveName, its last part is used exactly as the program
// spells it, so that a file of another spelling beside the pieces is never
// taken for one. On Windows, which finds names whatever their case, it is
// ResolveName.
std::string ResolveMadeName(std::string_view name);

// Tells the resolver how the user typed a name that the program spells
// upper-cased: each part of it is then tried in the user's spelling first,
// and used so when it matches nothing (`-Oout` makes "out").
void NoteTypedName(std::string_view typed);
// Forgets every typed name and every directory resolved.
void ForgetTypedNames();

// True when `name`, exactly as written, names an existing file or directory.
bool ExistsAsTyped(std::string_view name);

// Tells the resolver that the program has just created `path` (a resolved
// host path), so that what it knows of that directory stays current.
void NoteNameCreated(const std::string& path);

}  // namespace vorn
