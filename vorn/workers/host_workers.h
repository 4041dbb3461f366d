// What the threads that copy need of the host.
#pragma once

#include <functional>

namespace vorn {

// Removes the piece at the host path, open on `handle`, at once. Safe in a
// signal handler on POSIX.
void RemovePieceNow(const char* path, int handle);

// True when the file open on `handle` lies on a disk that turns (one head
// to move: copies at once only make it seek).
bool OnTurningDisk(int handle);

// Runs `body` with the ending signals held back, to be taken when it
// returns: an ending that comes meanwhile, on this thread or another,
// begins only once it has returned.
void WithEndingSignalsHeld(const std::function<void()>& body);

// The run's ending begins, maybe on a thread other than the run's (the
// console's control handler on Windows): a body of WithEndingSignalsHeld
// running on another thread is waited for (a few seconds at most), and
// none begins on another thread after it. Safe in a signal handler.
void EnterEnding();

}  // namespace vorn
