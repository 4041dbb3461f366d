// Error reporting: the file errors that end the run, and FileExists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vorn/console/console.h"

namespace vorn {

// The one-line message for a file error number n (not 0).
std::string DosErrorMessage(int16_t n);

// Returns when n is 0; otherwise writes a one-line message at the cursor
// ("File not found", "Path not found", "Too many files open", "Access
// denied", "Invalid handle" for 2-6, a message naming the number for any
// other), then on standard error what the host adds (HostErrorDetail: a
// store's code and message), and ends the run with n as its exit code (255
// for a number that does not fit in one).
void ReportDosError(Console& console, int16_t n);

// Takes the pending I/O result; when it is not 0, reports it on the bottom
// rows with the bell, "Terminating program", and ends the run with the
// result as exit code.
void CheckIO(Console& console);

// The text CheckIO shows for an I/O result.
std::string IOResultMessage(int16_t result);

// True when the name can be opened for reading and writing (a read-only
// file or a directory counts as absent; the empty name is present), or when
// it is a symbolic link of any kind, a dangling one included. Leaves no
// pending I/O result.
bool FileExists(std::string_view name);

}  // namespace vorn
