// Turns the Windows console's key events into the PC's key codes.
#pragma once

#include <cstdint>
#include <vector>

namespace vorn {

// What a console key event says (KEY_EVENT_RECORD's fields).
struct KeyEvent {
  bool key_down = true;
  uint16_t repeat = 1;
  uint16_t virtual_key = 0;
  uint16_t scan_code = 0;
  wchar_t character = 0;
  uint32_t control_keys = 0;
};

// Appends the key codes of one event, once for each repeat: a key with a
// character is its code page 437 code (Ctrl-C is 3); a cursor, editing or
// function key of the PC is 0 and then its scan code (Up 72, Down 80,
// Left 75, Right 77, Home 71, End 79, PgUp 73, PgDn 81, Ins 82, Del 83,
// F1-F10 59-68); Ctrl-@ is 0 and 3. Key releases, keys alone such as
// Shift, and keys the PC does not have give nothing.
void KeyCodesOf(const KeyEvent& event, std::vector<int>& keys);

}  // namespace vorn
