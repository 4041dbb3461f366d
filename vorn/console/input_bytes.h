// Standard input as one shared byte stream, for the keyboard and for a
// parameter file read from standard input, so that neither loses bytes that
// the other has read ahead.
#pragma once

namespace vorn {

// True when a byte can be taken without blocking.
bool StdinByteReady();
// The next byte, blocking; -1 at the end of the input or after a read error.
int StdinGetByte();
// The next byte without taking it, blocking; -1 at the end.
int StdinPeekByte();
// True once the end of the input has been met.
bool StdinAtEnd();
// True when the input ended because a read failed rather than at its end.
bool StdinReadFailed();

}  // namespace vorn
