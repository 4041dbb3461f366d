// Turns the bytes a terminal sends for its keys into the PC's key codes.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace vorn {

// Decodes keys from the start of `bytes`, appending their codes to `keys`:
// a character key is its byte; a cursor, editing or function key is 0 and
// then its PC scan code; Backspace (127) is 8 and Ctrl-@ (0) is 0 and 3, as
// on the PC. A sequence for a key the PC does not have is dropped. When the
// bytes end inside what may be an escape sequence, that part is left
// undecoded, unless `complete` says no more bytes will follow it: then a
// lone Esc is the key 27 and an unfinished sequence's bytes are keys of
// their own. Returns how many bytes were decoded.
std::size_t DecodeKeys(std::string_view bytes, bool complete, std::vector<int>& keys);

}  // namespace vorn
