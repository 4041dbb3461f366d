// What vorn changes in a terminal, and how to undo it on every way out,
// including from a signal handler.
#pragma once

#include <cstddef>

namespace vorn {

// Remembers the modes of the keyboard's terminal as found; false when `fd`
// is not a terminal (standard input's number on Windows, whose console
// input modes are kept).
bool SaveTerminalModes(int fd);
// Keys one at a time without echo, and Ctrl-C (and every other key that
// would raise a signal or stop output) as a key of its own; on a POSIX host
// the terminal's suspend character alone still stops vorn, as it stops any
// program.
void EnterRawModes();
// The modes as found, with line editing and echo, for one typed line.
void EnterLineModes();
bool RawModesOn();

// The renderer's undo: the bytes that reset what it has set up on the
// terminal `fd` (scroll region, cursor placement), kept current as it
// draws. Replaced whole; at most 64 bytes are kept.
void PublishScreenReset(int fd, const char* bytes, std::size_t len);

// Writes the published reset bytes and restores the keyboard terminal's
// modes (on Windows the output's modes and code page too); later calls do
// nothing until something is set up again. Safe in a signal handler.
void RestoreTerminalNow();

}  // namespace vorn
