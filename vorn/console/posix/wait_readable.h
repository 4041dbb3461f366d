// Waiting for a descriptor to be readable, cut short by a Ctrl-Break.
#pragma once

namespace vorn {

// Waits until fd can be read (true), timeout_ms passes (-1: no limit) or a
// Ctrl-Break is pending (false). The interrupt is held off until the wait has
// begun, so one that arrives just before the wait still ends it.
bool WaitReadable(int fd, int timeout_ms);

// Waits without a time limit as WaitReadable does, but also ends (false)
// when the screen is to be drawn anew (vorn continued after a stop, the
// terminal resized), so that a key wait shows it at once. A continue or a
// resize that comes just before the wait ends it too.
bool WaitReadableOrRedraw(int fd);

}  // namespace vorn
