// An input read as a stream: one that can be neither measured nor
// positioned (a pipe, a FIFO, a character device), read once, in order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn {

// True when the file open on `handle` has no size and no positions to move
// to: anything but a regular file or a disk.
bool HandleIsStream(int handle);

// Reads what the stream holds, up to `count` bytes, waiting for at least
// one; 0 bytes and error 0 at its end. A signal that ends the wait gives 0
// bytes with `interrupted` set, so that the caller can act on it before it
// reads again; a failed read gives 0 bytes and the error number.
std::size_t HandleReadStream(int handle, void* buffer, std::size_t count, bool& interrupted,
                             int16_t& error);

}  // namespace vorn
