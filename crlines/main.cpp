// crlines: copies standard input to standard output, ending every line with a single CR.

// The input is read as text: a CR LF pair counts as one LF, a CR not followed by LF is kept,
// and a Ctrl-Z ends the input. Every LF of that text becomes a CR on the way out; every other
// byte, NUL included, is copied unchanged. Standard output receives the bytes untranslated.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cstddef>

namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kCtrlZ = 26;

// Large blocks keep the number of system calls small; the one static block is all the memory
// the copy ever uses, whatever the size of the input or the length of its lines.
constexpr size_t kBlockSize = 256 * 1024;
char block[kBlockSize];

constexpr char kNoOutputMessage[] = "Couldn't open output: Bad file number\n";

// Standard output can only be used when it is an open descriptor.
bool StandardOutputIsOpen() {
  return fcntl(STDOUT_FILENO, F_GETFD) != -1;
}

// A standard stream may have been left in non-blocking mode by whoever shares it; waiting for it
// keeps such a stream from being taken for ended or failed. Returns false when the wait fails.
bool WaitUntilReady(int fd, short events) {
  pollfd entry = {fd, events, 0};
  while (poll(&entry, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool IsWouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

// Reads the next block of standard input. Returns 0 at the end of the input and after a read
// error, which ends the input just the same.
size_t ReadBlock(char* buf, size_t size) {
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buf, size);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno == EINTR) continue;
    if (IsWouldBlock(errno) && WaitUntilReady(STDIN_FILENO, POLLIN)) continue;
    return 0;
  }
}

// Writes all of buf to fd, resuming after short writes. Returns false when a write fails.
bool WriteAll(int fd, const char* buf, size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, buf, size);
    if (put > 0) {
      buf += put;
      size -= static_cast<size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && IsWouldBlock(errno) && WaitUntilReady(fd, POLLOUT)) continue;
    return false;
  }
  return true;
}

// Gives the length of the text in a block: the input ends at its first Ctrl-Z, and *ended
// tells whether the block held one.
size_t TextBeforeCtrlZ(const char* buf, size_t size, bool* ended) {
  const void* mark = memchr(buf, kCtrlZ, size);
  *ended = mark != nullptr;
  return *ended ? static_cast<size_t>(static_cast<const char*>(mark) - buf) : size;
}

// Converts the line ends of one block in place and returns the length of the result: an LF
// right after a CR is dropped (the pair is one line end and its CR already stands for it),
// any other LF becomes CR. *after_cr tells whether the byte before the block was a CR, so that
// a pair split between two reads is still one line end; it is updated for the next block.
// The result is never longer than the block, so it can be built in the block itself.
size_t ConvertLineEnds(char* buf, size_t size, bool* after_cr) {
  if (size == 0) return 0;
  const bool block_ends_in_cr = buf[size - 1] == kCarriageReturn;
  const char* const end = buf + size;
  const char* in = buf;
  char* out = buf;
  while (const void* found = memchr(in, kLineFeed, static_cast<size_t>(end - in))) {
    const char* lf = static_cast<const char*>(found);
    const size_t text = static_cast<size_t>(lf - in);
    // Only raw input is looked at here: every output byte lies before `in`.
    const bool pair = lf == buf ? *after_cr : (text > 0 && lf[-1] == kCarriageReturn);
    if (out != in) memmove(out, in, text);
    out += text;
    if (!pair) *out++ = kCarriageReturn;
    in = lf + 1;
  }
  const size_t rest = static_cast<size_t>(end - in);
  if (out != in) memmove(out, in, rest);
  out += rest;
  *after_cr = block_ends_in_cr;
  return static_cast<size_t>(out - buf);
}

// Copies standard input to standard output until the input ends. Each block is written as soon
// as it is read, so a terminal sees every line at once and nothing is held back at the end.
// A failed write is not reported, but it ends the copy: once the output is gone, going on
// reading would only consume the input for nothing, and an endless input would never end.
void CopyInput() {
  bool after_cr = false;
  bool ended = false;
  while (!ended) {
    const size_t got = ReadBlock(block, kBlockSize);
    if (got == 0) return;
    const size_t text = TextBeforeCtrlZ(block, got, &ended);
    const size_t out = ConvertLineEnds(block, text, &after_cr);
    if (!WriteAll(STDOUT_FILENO, block, out)) return;
  }
}

}  // namespace

// Arguments are ignored. A closed pipe or a full file must end the copy quietly rather than
// kill the program, so the signals for them are ignored and the failed write is seen instead.
int main() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  if (!StandardOutputIsOpen()) {
    WriteAll(STDERR_FILENO, kNoOutputMessage, sizeof kNoOutputMessage - 1);
    return 1;
  }
  CopyInput();
  return 0;
}
