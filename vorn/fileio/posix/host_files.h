// POSIX helpers shared by the file layer's sources: opening, and the error
// number of a failed request.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// The error number for a host errno value; an I/O error is a write fault
// (29) when writing, a read fault (30) when reading, and the general failure
// (31) otherwise, like every errno the program does not tell apart.
int16_t DosErrorFor(int host_errno, bool writing = false, bool reading = false);

// The host path of a name (ResolveName), false for a name the host cannot
// hold: one with a NUL byte inside, which would otherwise reach the host cut
// at that byte and name a different file.
bool HostPath(std::string_view name, std::string& path);

// The same for a name the program made (ResolveMadeName).
bool HostMadePath(std::string_view name, std::string& path);

// open(2), tried again when a signal interrupts it; -1 with errno on failure.
int OpenRetrying(const std::string& path, int flags, mode_t mode);

// Makes reads and writes on fd wait again after a non-blocking open; 0, or
// the error number.
int16_t ClearNonBlocking(int fd);

// The error number of a failed request on a resolved path: a missing name
// is a missing file (2) when its directory exists, a missing path (3) when
// it does not.
int16_t NameErrorFor(int host_errno, const std::string& path);

// A regular file that nobody may write, the host's form of a read-only
// file. Tested by the program itself, since the host lets the superuser
// write such a file.
bool IsReadOnly(const struct stat& st);

// The null device, the one device that may stand for a file to write.
bool IsNullDevice(const struct stat& st);

// A host error that means the space ran out: the disk, a quota or the file
// size limit.
bool OutOfSpace(int host_errno);

}  // namespace vorn
