// What the manifest's runs ask of the host beyond the file-handle layer:
// names used exactly as spelled, a name a temporary file may be moved to,
// and handles for other threads. The temporary file itself is the file
// layer's (vorn/fileio/temp_file.h).
#pragma once

#include <cstdint>
#include <string>

namespace vorn {

// Opens an existing file for reading by its host path exactly as written
// (never matched against entries of another spelling); a handle of the
// file-handle layer, or 0 with the error number.
int OpenExactForReading(const std::string& path, int16_t& error);

// True when the host path, exactly as written, has a directory entry (a
// symbolic link of any kind, a dangling one included).
bool EntryExists(const std::string& path);

// The error TempFile::Commit with `replace` would give for what the host path,
// exactly as written, names now (a directory: 5), so that a name that can
// never be moved to is refused before anything is written; 0 when nothing
// is there or a file may take its place.
int16_t ReplacementRefused(const std::string& path);

// Removes the file of that host path, if it can.
void RemoveFile(const std::string& path);

// A handle of the same open file for another thread to read at offsets,
// leaving the original's position alone; 0 with the error number.
int HandleForThread(int handle, int16_t& error);

}  // namespace vorn
