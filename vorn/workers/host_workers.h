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
// returns.
void WithEndingSignalsHeld(const std::function<void()>& body);

}  // namespace vorn
