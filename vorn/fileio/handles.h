// The file-handle layer: seven operations on numbered handles, each making
// one request to the host and handing back an error number (0 for success)
// through an out-parameter, with a neutral result on failure.
#pragma once

#include <cstdint>
#include <string_view>

#include "vorn/run/real.h"

namespace vorn {

// Error numbers the program tells apart, and those of the host's other
// failures.
constexpr int16_t kInvalidFunction = 1;
constexpr int16_t kFileNotFound = 2;
constexpr int16_t kPathNotFound = 3;
constexpr int16_t kTooManyOpenFiles = 4;
constexpr int16_t kAccessDenied = 5;
constexpr int16_t kInvalidHandle = 6;
constexpr int16_t kInvalidAccessCode = 12;
constexpr int16_t kSeekError = 25;
constexpr int16_t kWriteFault = 29;
constexpr int16_t kReadFault = 30;
constexpr int16_t kGeneralFailure = 31;

constexpr int16_t kReadOnly = 0;
constexpr int16_t kOriginStart = 0;
constexpr int16_t kOriginCurrent = 1;
constexpr int16_t kOriginEnd = 2;

// The error number for a host errno value.
int16_t DosErrorFor(int host_errno, bool writing = false, bool reading = false);

// Opens an existing file (access 0 read, 1 write, 2 both) at byte 0; a
// directory fails with 5. Result 0 on failure.
int HandleOpen(std::string_view name, int16_t access, int16_t& error);
// Creates the file, or empties an existing one; open for reading and
// writing. A read-only file or a directory fails with 5. Result 0 on failure.
int HandleCreate(std::string_view name, int16_t attribute, int16_t& error);
void HandleRead(int handle, void* buffer, uint16_t count, uint16_t& bytes_read, int16_t& error);
// A write that runs out of space reports the bytes written, with error 0.
void HandleWrite(int handle, const void* buffer, uint16_t count, uint16_t& bytes_written,
                 int16_t& error);
void HandleClose(int handle, int16_t& error);
// Moves to position (fraction dropped) from the origin and returns the new
// position from the start of the file; -1.0 on failure.
Real HandleSeek(int handle, Real position, int16_t origin, int16_t& error);
// Creates one directory: 3 when a directory above it is missing, 5 when
// the name exists.
void MakeDir(std::string_view name, int16_t& error);

// True when the file that `name` resolves to is the file open on `handle`
// (same device and inode: links and case variants included).
bool NamesOpenFile(std::string_view name, int handle);

}  // namespace vorn
