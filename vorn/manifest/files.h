// What the manifest's runs ask of the host beyond the file-handle layer:
// names used exactly as spelled, files created only where nothing is, a
// whole file moved into place at once, and the one temporary file a run
// holds, removed on every way out.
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

// Creates a new, empty file for writing named `base` and a few characters
// more, only where no entry of that name is; the name it got goes to
// `path`. A handle, or 0 with the error number.
int CreateTempFile(const std::string& base, std::string& path, int16_t& error);

// Gives `from` the name `to`, at once: the file that had that name, with
// `replace`, is replaced; without, the move fails with 5 when `to` exists.
// 0 or the error number.
int16_t MoveIntoPlace(const std::string& from, const std::string& to, bool replace);

// The error MoveIntoPlace with `replace` would give for what the host path,
// exactly as written, names now (a directory: 5), so that a name that can
// never be moved to is refused before anything is written; 0 when nothing
// is there or a file may take its place.
int16_t ReplacementRefused(const std::string& path);

// Removes the file of that host path, if it can.
void RemoveFile(const std::string& path);

// A handle of the same open file for another thread to read at offsets,
// leaving the original's position alone; 0 with the error number.
int HandleForThread(int handle, int16_t& error);

// The run's temporary file: held, it is removed by RemoveHeldTemp, which
// the run's exit cleanup calls on every way out (safe in a signal handler).
void HoldTemp(const std::string& path);
void LetGoOfTemp();
void RemoveHeldTemp();

}  // namespace vorn
