// The standard streams as the console writes them: standard output for the
// screen (the terminal or the transcript) and standard error for a runtime
// error's line. Stream numbers are 0, 1 and 2.
#pragma once

#include <cstddef>

namespace vorn {

// WriteSomeToStream's answer for a pipe whose reader has gone (closed its
// end): nobody will ever read what is written there.
constexpr long kStreamReaderGone = -2;

// Writes some of `bytes` to `stream` at once: how many were taken, 0 when
// the write was interrupted before it took any (try again),
// kStreamReaderGone when the stream is a pipe nobody reads any more, -1
// when the stream takes no more for any other reason.
long WriteSomeToStream(int stream, const char* bytes, std::size_t size);

// Writes all of `bytes`, waiting for the stream as long as it takes them;
// false when it takes no more. Safe in a signal handler.
bool WriteAllToStream(int stream, const char* bytes, std::size_t size);

// True when `stream` is the console (a terminal) rather than a pipe or a file.
bool StreamIsConsole(int stream);

}  // namespace vorn
