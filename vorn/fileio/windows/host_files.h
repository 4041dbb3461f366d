// Win32 helpers shared by the file layer's sources: the table of handle
// numbers, names in UTF-16, and the error number of a failed request.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// The most handles open at once, the standard ones included; one more is
// "too many open files" (4).
constexpr int kMostHandles = 4096;
// The first number a file opened by the program gets: 0-4 are the PC's
// standard handles (input, output, error, auxiliary, printer).
constexpr int kFirstFileHandle = 5;

// The system handle behind a handle number; INVALID_HANDLE_VALUE when the
// number is not open. 0, 1 and 2 are the process's standard handles.
HANDLE SystemHandle(int handle);
// Numbers a newly opened system handle: the lowest free number from
// kFirstFileHandle on, or -1 when the table is full. Any thread may number
// handles and take numbers out while others do.
int NumberHandle(HANDLE system);
// Gives an opened system handle its number: too many open files (4) when
// the table is full, and the file is closed again.
int Numbered(HANDLE file, int16_t& error);
// Takes a number out of the table and hands back its system handle
// (INVALID_HANDLE_VALUE when it was not open); its overlapped handle, if
// it has one, is closed.
HANDLE ForgetHandle(int handle);

// Reads at offsets of one number from several threads at once. The
// number's own handle is synchronous: a read at an offset moves its file
// position, which is put back afterwards, so only one thread at a time may
// read so, holding the position. A thread that finds it held reads through
// a second handle of the same file, opened for overlapped reads, which use
// and move no file position at all. A number is read only while it is
// open.

// The number's overlapped handle, made on the first call that asks for it
// (`make`) and closed with the number; INVALID_HANDLE_VALUE while none is
// made, and where none can be: a file that is no disk file, or not open
// for reading, or that the system refuses to open again.
HANDLE OverlappedReader(int handle, bool make);
// Takes the number's file position for one read at an offset, to be given
// back with the position as found; false while another thread holds it.
bool HoldPosition(int handle);
void ReleasePosition(int handle);

// The name exactly as written (the program's bytes, in the ANSI code page)
// as the system's UTF-16 name; false for a name with a NUL byte inside or
// one that cannot be converted. A name too long for the plain form is made
// absolute and given the "\\?\" prefix.
bool WideName(std::string_view name, std::wstring& path);
// The same for the name as resolved (ResolveName): the user's typed
// spelling first.
bool WidePath(std::string_view name, std::wstring& path);

// The same for a name the program made (ResolveMadeName).
bool WideMadePath(std::string_view name, std::wstring& path);

// The longest name the system takes, in UTF-16 characters with the
// terminating NUL.
constexpr std::size_t kLongestWideName = 32768;
// WideName without the heap, for an ending, which may run where the heap
// cannot serve (the console's control handler, an ending for want of
// heap): the name, NUL-terminated, into `wide` of kLongestWideName
// characters. Uses as much of the stack again.
bool WideNameNow(const char* name, wchar_t* wide);

// True when the system takes the name for a device ("NUL", "COM1", and on
// some systems "NUL.1" in any directory), not a file; `null` then tells
// whether it is the null device.
bool NamesDevice(const std::wstring& path, bool& null);

// The error number for a Win32 error code: the DOS numbers 2-6 as they are,
// the other failures to open or create as 3 or 5, and an I/O failure a
// write fault (29) when writing, a read fault (30) when reading; any other
// code is the general failure (31).
int16_t DosErrorFor(DWORD code, bool writing = false, bool reading = false);

// A Win32 error that means the disk is full.
bool OutOfSpace(DWORD code);

// Opens or creates a file for the layer: sharing like a POSIX file
// (readers, writers and deletion alike), never a directory. `flags` are
// added to the ordinary file's attribute.
HANDLE CreateForLayer(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags = 0);

// An open file that the program may not use as asked: a directory, or a
// read-only file opened for writing. 0 or the error number.
int16_t RefusedOpen(HANDLE file, bool writing);

}  // namespace vorn
