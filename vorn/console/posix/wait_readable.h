// Waiting for a descriptor to be readable, cut short by a Ctrl-Break.
#pragma once

namespace vorn {

// Waits until fd can be read (true), timeout_ms passes (-1: no limit) or a
// Ctrl-Break is pending (false). The interrupt is held off until the wait has
// begun, so one that arrives just before the wait still ends it.
bool WaitReadable(int fd, int timeout_ms);

}  // namespace vorn
