// The plain byte-at-a-time model of crlines' conversion that the fast converter is checked
// against, and a driver that feeds the fast converter its input cut into given blocks.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "crlines/convert.h"

namespace crlines::testing {

// The whole input at once, one byte at a time: a Ctrl-Z ends the input, an LF right after a CR
// is dropped, any other LF becomes CR, and every other byte is kept.
inline std::string PlainConversion(std::string_view input) {
  std::string out;
  bool after_cr = false;
  for (const char byte : input) {
    if (byte == kCtrlZ) break;
    if (byte != kLineFeed) {
      out += byte;
    } else if (!after_cr) {
      out += kCarriageReturn;
    }
    after_cr = byte == kCarriageReturn;
  }
  return out;
}

// Runs ConvertBlock over the input cut into blocks of the given sizes, in turn and over again,
// so that a small size forces every kind of block edge; the outputs are joined.
inline std::string ConvertInBlocks(std::string_view input, const std::vector<size_t>& sizes) {
  std::string out;
  TextState state;
  std::string block;
  for (size_t at = 0, turn = 0; at < input.size(); ++turn) {
    const size_t size = std::min(sizes[turn % sizes.size()], input.size() - at);
    block.assign(input.substr(at, size));
    out.append(block.data(), ConvertBlock(block.data(), block.size(), &state));
    at += size;
  }
  return out;
}

}  // namespace crlines::testing
