// Code page 437 glyphs for the screen's cells above 127.
#pragma once

#include <cstdint>
#include <string_view>

namespace vorn {

// The UTF-8 text of a cell's glyph; bytes below 128 stand for themselves.
std::string_view Cp437Utf8(uint8_t cell);
// The plain-ASCII stand-in: line-drawing cells become + - | =, any other
// cell above 127 becomes ?.
char Cp437Ascii(uint8_t cell);

}  // namespace vorn
