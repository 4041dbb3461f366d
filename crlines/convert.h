// The line-end conversion of crlines: a block of input in, the same block with every line
// ended by a single CR out.
#pragma once

#include <cstddef>

namespace crlines {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kCtrlZ = 26;

// What the conversion carries from one block to the next, so that the input may be cut into
// blocks anywhere: a CR LF pair split between two blocks is still one line end, and once a
// Ctrl-Z has ended the input no later block adds anything.
struct TextState {
  bool after_cr = false;  // The last byte of text seen was a CR.
  bool ended = false;     // A Ctrl-Z has been seen: the input has ended.
};

// Converts one block of input in place and returns the length of the result, which is never
// longer than the block. The input is read as text: a CR LF pair counts as one LF, a CR not
// followed by LF is kept, and the first Ctrl-Z ends the input. Every LF of that text becomes a
// CR; every other byte, NUL included, is kept. The result does not depend on where the input
// is cut into blocks.
size_t ConvertBlock(char* block, size_t size, TextState* state);

}  // namespace crlines
