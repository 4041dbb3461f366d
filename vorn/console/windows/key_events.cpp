// Turns the Windows console's key events into the PC's key codes.
#include "vorn/console/windows/key_events.h"

#include <string>

#include "vorn/console/cp437.h"

namespace vorn {
namespace {

constexpr int kCtrlAtScan = 3;
constexpr uint32_t kCtrlKeys = 0x0008 | 0x0004;  // LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED

// A key without a character: its virtual-key code and the PC's scan code.
struct SpecialKey {
  uint16_t virtual_key;
  int scan;
};

constexpr SpecialKey kSpecialKeys[] = {
    {0x26, 72}, {0x28, 80}, {0x25, 75}, {0x27, 77}, {0x24, 71},  // Up Down Left Right Home
    {0x23, 79}, {0x21, 73}, {0x22, 81}, {0x2D, 82}, {0x2E, 83},  // End PgUp PgDn Ins Del
    {0x70, 59}, {0x71, 60}, {0x72, 61}, {0x73, 62}, {0x74, 63},  // F1-F5
    {0x75, 64}, {0x76, 65}, {0x77, 66}, {0x78, 67}, {0x79, 68},  // F6-F10
};

// Keys whose character some consoles leave out (wine's Esc).
struct CharacterKey {
  uint16_t virtual_key;
  int code;
};

constexpr CharacterKey kCharacterKeys[] = {
    {0x1B, 27}, {0x0D, 13}, {0x08, 8}, {0x09, 9},  // Esc Enter Backspace Tab
};

// The PC's scan code of a special key; -1 for any other key. An event
// without a virtual-key code is known by its scan code alone.
int ScanCodeOf(const KeyEvent& event) {
  for (const SpecialKey& key : kSpecialKeys) {
    if (event.virtual_key == key.virtual_key) return key.scan;
    if (event.virtual_key == 0 && event.scan_code == key.scan) return key.scan;
  }
  return -1;
}

// The code page 437 code of a character; -1 when the PC has none.
int Cp437CodeOf(wchar_t character) {
  if (character < 128) return character;
  for (int code = 128; code < 256; ++code) {
    std::string_view glyph = Cp437Utf8(static_cast<uint8_t>(code));
    // The glyphs of 128-255 lie in the Basic Multilingual Plane: 2 or 3 bytes.
    char32_t point = glyph.size() == 2
                         ? ((glyph[0] & 0x1F) << 6) | (glyph[1] & 0x3F)
                         : ((glyph[0] & 0x0F) << 12) | ((glyph[1] & 0x3F) << 6) | (glyph[2] & 0x3F);
    if (point == static_cast<char32_t>(character)) return code;
  }
  return -1;
}

void CodesOfOnePress(const KeyEvent& event, std::vector<int>& keys) {
  if (event.character != 0) {
    int code = Cp437CodeOf(event.character);
    if (code >= 0) keys.push_back(code);
    return;
  }
  for (const CharacterKey& key : kCharacterKeys) {
    if (event.virtual_key == key.virtual_key) {
      keys.push_back(key.code);
      return;
    }
  }
  int scan = ScanCodeOf(event);
  // Ctrl-@ (Ctrl-2 on most layouts) has the character 0.
  if (scan < 0 && event.virtual_key == '2' && (event.control_keys & kCtrlKeys)) scan = kCtrlAtScan;
  if (scan < 0) return;
  keys.push_back(0);
  keys.push_back(scan);
}

}  // namespace

void KeyCodesOf(const KeyEvent& event, std::vector<int>& keys) {
  if (!event.key_down) return;
  int presses = event.repeat > 0 ? event.repeat : 1;
  for (int i = 0; i < presses; ++i) CodesOfOnePress(event, keys);
}

}  // namespace vorn
