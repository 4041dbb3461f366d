// The file-handle layer: operations on numbered handles, each handing back
// an error number (0 for success) through an out-parameter, with a neutral
// result on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vorn/base/real.h"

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
constexpr int16_t kFileExists = 80;

constexpr int16_t kReadOnly = 0;
constexpr int16_t kOriginStart = 0;
constexpr int16_t kOriginCurrent = 1;
constexpr int16_t kOriginEnd = 2;

// The handle of standard input, open from the start.
constexpr int kStandardInput = 0;

// Every name is found through ResolveName; a name with a NUL byte inside
// names no file and fails with 3.

// Opens an existing file (access 0 read, 1 write, 2 both; any other 12) at
// byte 0. A directory, or a read-only file opened for writing, fails with 5.
// A FIFO without a writer does not hold up the open. Result 0 on failure.
int HandleOpen(std::string_view name, int16_t access, int16_t& error);
// Opens standard input for reading, as the input "-": a handle of its own
// on the file, pipe or device standard input is, closed as any other
// (on POSIX, /dev/stdin opened by that name). Result 0 on failure.
int HandleOpenStandardInput(int16_t& error);
// The names of the next three are names the program made (the pieces):
// their directory is found as every name is, their last part is used
// exactly as spelled (ResolveMadeName). The attribute is taken for its
// place only: the program passes 0, an ordinary file. Result 0 on failure.
//
// Creates a new file (mode 0666 less the umask), open for reading and
// writing. Whatever has the name already, a symbolic link of any kind
// included, is left as it is: a directory or a read-only file fails with 5,
// anything else with 80 (the file exists).
int HandleCreateNew(std::string_view name, int16_t attribute, int16_t& error);
// Opens the file to be replaced, for reading and writing and without
// emptying it, so that the caller can see which file it is before
// HandleTruncate: a symbolic link is followed, and a missing file is
// created (mode 0666 less the umask). Only a file that is not read-only, or
// the null device, is taken; a directory, a read-only file, a FIFO, a socket
// or another device fails with 5, and is never opened in a way that could
// wait, write or make it the controlling terminal.
int HandleOpenToReplace(std::string_view name, int16_t attribute, int16_t& error);
// Creates the file, or empties an existing one: HandleOpenToReplace, then
// HandleTruncate.
int HandleCreate(std::string_view name, int16_t attribute, int16_t& error);

// Empties the file open on the handle and places it at byte 0; the null
// device has nothing to empty.
void HandleTruncate(int handle, int16_t& error);
// Makes the file open on the handle hold exactly `count` bytes, `bytes`,
// placed after them: they are written over its first bytes and the rest is
// cut off after them, so that the file never stands empty. A file system
// may take a file emptied outright for one being rewritten and write its
// new bytes to the disk as soon as it is closed (ext4 does), which costs a
// small piece many times its copy. Between the write and the cut the file
// holds the new bytes with old ones after them: the caller keeps endings
// out of that moment. False when the file was emptied instead and placed
// at byte 0 (HandleTruncate): for no bytes, a file that holds no byte and
// no block, or a write that falls short (a full disk); false too for the
// null device, which keeps nothing.
bool HandleRewrite(int handle, const void* bytes, std::size_t count, int16_t& error);
void HandleRead(int handle, void* buffer, uint16_t count, uint16_t& bytes_read, int16_t& error);
// Writes all count bytes, continuing a short write; one that runs out of
// space (disk, quota, file size limit) reports the bytes written, with
// error 0.
void HandleWrite(int handle, const void* buffer, uint16_t count, uint16_t& bytes_written,
                 int16_t& error);
void HandleClose(int handle, int16_t& error);
// Makes what was written on the handle stand before it is closed: a file's
// bytes are its own as they are written, so nothing is done for one; an
// object of a store is made now (it is made by its last request), so that
// a piece reported is there whatever ends the run after its report.
void HandleFinishWrites(int handle, int16_t& error);
// Says, from the thread that copied a piece's bytes, which `count` bytes
// the piece will end with (its end mark, or none), written later by the
// run's thread before HandleFinishWrites: an object of a store is made now
// with them, so that pieces are made at once rather than one at a time at
// their reports, and removed should the run end before it keeps it (at
// HandleFinishWrites); the run's later write of exactly those bytes is
// taken as the one promised. Nothing is done for a file. False with error
// 0 where the input was found cut short under the object's making: it is
// then not made, holds the bytes up to the input's end (HandleSeek to the
// end tells how many) and is finished as any other.
bool HandleFinishAhead(int handle, const void* last, std::size_t count, int16_t& error);
// Closes a handle whose file is being removed: a file is closed as by
// HandleClose (its name is removed after); an object of a store is never
// made, its upload aborted.
void HandleCloseDiscarding(int handle);
// Moves to position (fraction dropped) from the origin and returns the new
// position from the start of the file; -1.0 on failure. A position the host
// cannot represent (before the start, beyond 64 bits) and a file without
// positions (a pipe) give 25; an origin other than 0-2 gives 1.
Real HandleSeek(int handle, Real position, int16_t origin, int16_t& error);
// Creates one directory (mode 0777 less the umask): 3 when a directory
// above it is missing, 5 when the name exists.
void MakeDir(std::string_view name, int16_t& error);

// True when the name stands for an object of a store rather than a file
// (s3://...): its every request costs a round trip, however few its bytes.
bool NameIsRemote(std::string_view name);

// True when the file that `name` resolves to is the file open on `handle`
// (same device and inode: links and case variants included).
bool NamesOpenFile(std::string_view name, int handle);
// True when two handles are open on one file (same device and inode).
bool HandlesSameFile(int a, int b);

}  // namespace vorn
