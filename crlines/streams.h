// crlines' standard streams and input files, as each host provides them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace crlines {

// An input open for reading: a file descriptor on POSIX, a system handle on
// Windows.
using InputHandle = std::intptr_t;

// A host's error code (errno on POSIX, the system's error code on Windows);
// 0 is none.
using HostError = unsigned long;

// Makes a closed pipe or a file size limit show as a failed write rather
// than end the program.
void PrepareStreams();

// True when standard output is an open stream that takes bytes unchanged
// (no line-end translation, no end mark added).
bool StandardOutputIsOpen();

InputHandle StandardInput();

// Opens a named input for reading; false, with the reason, when it cannot
// be opened or is a directory (which can be opened but not read).
bool OpenInput(const char* name, InputHandle* input, std::string* reason);
void CloseInput(InputHandle input);

// Reads the next block of an input, waiting for a stream another program
// left non-blocking. Returns the bytes read, 0 at the end of the input
// (the writer of a pipe gone included), or -1 with the reason after a read
// error.
long ReadBlock(InputHandle input, char* buffer, std::size_t size, std::string* reason);

// Writes all of the bytes to standard output, resuming after short writes.
// Returns 0, or the error of the write that failed.
HostError WriteOutput(const char* data, std::size_t size);

// Writes a message to standard error, its line ends as the host's text
// wants them; a failure to write it is not looked at, since it is the last
// thing the program can do about a failure.
void WriteError(const std::string& message);

// True for the error of a write to a reader that closed the pipe: it only
// wants no more.
bool ReaderGone(HostError error);

// The system's text for an error.
std::string ErrorText(HostError error);

// A regular file that is also standard output, read from a place the output
// has not passed yet (or appended to), would have its own converted bytes
// read back into it without end. True for such an input.
bool IsTheOutput(InputHandle input);

// Closes standard output: some systems report a failed write of data they
// held back only then. Returns 0, or the error of the close.
HostError CloseOutput();

}  // namespace crlines
