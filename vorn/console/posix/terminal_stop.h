// The terminal through a stop (Ctrl-Z) and a continue, on a POSIX host.
#pragma once

namespace vorn {

// Leaves the terminal as found for whoever takes it while vorn is stopped:
// writes the renderer's undo and restores the modes, but remembers the
// modes vorn had set. Safe in a signal handler.
void RestoreTerminalForStop();

// vorn has been continued: sets again the modes it had set before the
// stop (nothing for a job continued in the background, which may not
// change the terminal; it is tried again at the next continue). The
// renderer draws the screen anew itself. Safe in a signal handler.
void ResumeTerminalModes();

// True while a redraw asked for by a continue or a resize waits to be taken
// (TakeRedrawRequest); leaves it waiting.
bool RedrawPending();

}  // namespace vorn
