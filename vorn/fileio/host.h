// What each host's file layer provides to the file code shared by all hosts.
#pragma once

#include <string>
#include <string_view>

#include "vorn/fileio/textfile.h"

namespace vorn {

// True when the name can be opened for reading and writing as a file (not
// a read-only file, not a directory), or when its entry is a symbolic link
// of any kind, a dangling one included.
bool HostNamesUsableFile(std::string_view name);

// The identity of the file open on a handle of the file-handle layer;
// false when the host cannot tell.
bool IdentifyHandle(int handle, FileIdentity& identity);

// Forgets what the host's resolver found out about directories, since a
// newly learnt typed name may spell them differently.
void ForgetResolvedNames();

// `name` with its longest leading part that the user typed (whole path
// parts, "\" and "/" alike) spelled as typed; the rest of it unchanged.
std::string TypedSpelling(std::string_view name);

// What the host can tell beyond the number of the last file error that ends
// the run (an object store's own code and message), taken once; "" when
// nothing. Never a secret.
std::string HostErrorDetail();

// True when the host's file layer reads and writes objects of a store
// (names that begin "s3://").
bool HostReadsObjects();

}  // namespace vorn
