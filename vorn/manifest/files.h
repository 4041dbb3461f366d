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

// A file a run writes whole before it gets its final name. Where the host
// can make one, it has no name at all until it is moved into place, so that
// nothing of it is left however the run ends; otherwise it has a short name
// of the program's own in the final name's directory, which fits wherever
// the final name does, however long that is.
struct TempFile {
  int handle = 0;    // open for reading and writing
  std::string name;  // its host path, empty while it has none
};

// Creates the temporary file that is to become the host path `final_path`,
// in that path's directory: unnamed where the file system allows, named
// (CreateNamedTempFile) where it does not. Its handle, or 0 with the error
// number.
int CreateTempFile(const std::string& final_path, TempFile& temp, int16_t& error);

// Creates the temporary file under a short new name in the directory of
// `final_path`, only where no entry of that name is.
int CreateNamedTempFile(const std::string& final_path, TempFile& temp, int16_t& error);

// Gives the temporary file the name `to` at once, then closes it; its handle
// is closed on every outcome. A write failure the close reports stops the
// move. With `replace` the file that had that name is replaced; without,
// nothing is, and the move fails with kFileExists when `to` has an entry,
// even one that appeared a moment before. 0 or the error number.
int16_t MoveIntoPlace(TempFile& temp, const std::string& to, bool replace);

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

// The run's temporary file: held, its name (if it has one) is removed by
// RemoveHeldTemp, which the run's exit cleanup calls on every way out (safe
// in a signal handler).
void HoldTemp(const TempFile& temp);
void LetGoOfTemp();
void RemoveHeldTemp();

}  // namespace vorn
