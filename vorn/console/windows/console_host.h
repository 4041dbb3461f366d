// What the parts of the Windows console share: the standard handles, the
// console's output modes, the Ctrl-Break event and the program's bytes.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace vorn {

// The handle of standard stream 0, 1 or 2.
HANDLE StreamHandle(int stream);
// True when `handle` is a console (input or screen buffer).
bool IsConsoleHandle(HANDLE handle);

// Sets the output modes of the console that is standard output as the
// screen needs them (characters processed, wrapping at the end of a row);
// the modes as found are restored by RestoreTerminalNow.
void SetScreenOutputModes();

// An event set when a Ctrl-Break or a Ctrl-C key arrives through the
// control handler, so that a wait for a key ends at once.
HANDLE KeyboardWakeEvent();
// How many Ctrl-C keys the control handler took since the last call. A
// console that raises Ctrl-C as an event even while it should be a key
// (wine's) has them counted here while the keyboard reads keys.
int TakeCtrlCKeys();
// The keyboard saw the console's window change size.
void NoteWindowResized();

// The keyboard reads a typed line from the console (true) or no longer
// (false). A Ctrl-Break meanwhile ends the line as Enter would, since not
// every console ends the read itself (wine's does not); once the read is
// over, the keys left after a Ctrl-Break are discarded.
void NoteLineRead(bool reading);

// The program's bytes are the system's ANSI code page, as in the names the
// system hands to programs that take bytes.
std::string ProgramBytes(std::wstring_view text);

}  // namespace vorn
