// The line-end conversion of crlines: memchr finds the CRs and the Ctrl-Z, and the text
// between two CRs is copied in sixteen-byte vectors with its LFs turned into CRs.
#include "crlines/convert.h"

#include <string.h>

namespace crlines {
namespace {

// Sixteen bytes that the compiler handles as one vector register on every target it supports.
using Bytes = unsigned char __attribute__((vector_size(16)));
constexpr size_t kVectorSize = sizeof(Bytes);
constexpr size_t kStep = 4 * kVectorSize;

// LF and CR differ in these bits, so flipping them in an LF makes it a CR.
constexpr unsigned char kLineFeedToCr = kLineFeed ^ kCarriageReturn;

// Gives the length of the text in a block: the input ends at its first Ctrl-Z, and *ended
// tells whether the block held one.
size_t TextBeforeCtrlZ(const char* block, size_t size, bool* ended) {
  const void* mark = memchr(block, kCtrlZ, size);
  *ended = mark != nullptr;
  return *ended ? static_cast<size_t>(static_cast<const char*>(mark) - block) : size;
}

Bytes TurnLineFeeds(Bytes bytes) {
  const Bytes line_feeds = Bytes{} + static_cast<unsigned char>(kLineFeed);
  // A compare gives all ones where the byte is an LF, so only LFs get their bits flipped.
  return bytes ^ (reinterpret_cast<Bytes>(bytes == line_feeds) & kLineFeedToCr);
}

// Copies in[0, size) to out with every LF turned into CR, and returns the end of the copy,
// four vectors at a time while it can, then one vector, then byte by byte. out may be in
// itself or lie before it in the same block: all the bytes that a step stores to have been
// loaded before it stores them.
char* CopyTurningLineFeeds(const char* in, size_t size, char* out) {
  size_t i = 0;
  for (; i + kStep <= size; i += kStep) {
    Bytes a, b, c, d;
    memcpy(&a, in + i, kVectorSize);
    memcpy(&b, in + i + kVectorSize, kVectorSize);
    memcpy(&c, in + i + 2 * kVectorSize, kVectorSize);
    memcpy(&d, in + i + 3 * kVectorSize, kVectorSize);
    a = TurnLineFeeds(a);
    b = TurnLineFeeds(b);
    c = TurnLineFeeds(c);
    d = TurnLineFeeds(d);
    memcpy(out + i, &a, kVectorSize);
    memcpy(out + i + kVectorSize, &b, kVectorSize);
    memcpy(out + i + 2 * kVectorSize, &c, kVectorSize);
    memcpy(out + i + 3 * kVectorSize, &d, kVectorSize);
  }
  for (; i + kVectorSize <= size; i += kVectorSize) {
    Bytes bytes;
    memcpy(&bytes, in + i, kVectorSize);
    bytes = TurnLineFeeds(bytes);
    memcpy(out + i, &bytes, kVectorSize);
  }
  for (; i < size; ++i) out[i] = in[i] == kLineFeed ? kCarriageReturn : in[i];
  return out + size;
}

// Converts the text of a block in place and returns the length of the result. Text without a
// CR only has its LFs turned into CRs; each CR ends a run of such text, and an LF right after
// it is dropped: the pair is one line end and its CR already stands for it.
size_t ConvertLineEnds(char* text, size_t size, bool* after_cr) {
  if (size == 0) return 0;
  const char* in = text;
  const char* const end = text + size;
  char* out = text;
  if (*after_cr && *in == kLineFeed) ++in;
  // Taken before the conversion, which may turn the last byte into a CR.
  *after_cr = end[-1] == kCarriageReturn;
  while (in < end) {
    const void* found = memchr(in, kCarriageReturn, static_cast<size_t>(end - in));
    const char* const run_end = found ? static_cast<const char*>(found) + 1 : end;
    out = CopyTurningLineFeeds(in, static_cast<size_t>(run_end - in), out);
    in = run_end;
    if (found && in < end && *in == kLineFeed) ++in;
  }
  return static_cast<size_t>(out - text);
}

}  // namespace

size_t ConvertBlock(char* block, size_t size, TextState* state) {
  if (state->ended) return 0;
  const size_t text = TextBeforeCtrlZ(block, size, &state->ended);
  return ConvertLineEnds(block, text, &state->after_cr);
}

}  // namespace crlines
