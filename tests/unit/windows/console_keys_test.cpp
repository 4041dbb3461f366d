// The Windows console's key events as the PC's key codes.
#include <gtest/gtest.h>

#include <vector>

#include "vorn/console/windows/key_events.h"

namespace vorn {
namespace {

// Builds console key events by hand and compares the integer codes KeyCodesOf appends for them
// with the expected list. A character gives one code, a special key gives 0 and then its scan
// code, and a key or character the PC lacks gives none. Press fills in an event and CodesOf
// collects its codes in a fresh vector, so one event's codes do not mix with another's.
constexpr uint32_t kLeftCtrl = 0x0008;

// key_down and repeat keep KeyEvent's own defaults; the table relies on these meaning one press,
// since 'a' is expected once.
KeyEvent Press(uint16_t virtual_key, uint16_t scan_code, wchar_t character, uint32_t control = 0) {
  KeyEvent event;
  event.virtual_key = virtual_key;
  event.scan_code = scan_code;
  event.character = character;
  event.control_keys = control;
  return event;
}

std::vector<int> CodesOf(const KeyEvent& event) {
  std::vector<int> keys;
  KeyCodesOf(event, keys);
  return keys;
}

TEST(KeyCodesOf, Table) {
  struct Case {
    const char* what;
    KeyEvent event;
    std::vector<int> keys;
  };
  // The character decides before the scan code: scan code 72 gives {0, 72} for Up but {'8'} for
  // the numeric pad's 8.
  const Case cases[] = {
      {"a letter", Press('A', 30, L'a'), {'a'}},
      {"Ctrl-C is the key 3", Press('C', 46, 3, kLeftCtrl), {3}},
      {"Enter", Press(0x0D, 28, 13), {13}},
      {"Esc", Press(0x1B, 1, 27), {27}},
      {"Esc without its character (wine)", Press(0x1B, 1, 0), {27}},
      {"Backspace without its character", Press(0x08, 14, 0), {8}},
      {"Up", Press(0x26, 72, 0), {0, 72}},
      {"Down", Press(0x28, 80, 0), {0, 80}},
      {"Left", Press(0x25, 75, 0), {0, 75}},
      {"Right", Press(0x27, 77, 0), {0, 77}},
      {"Home", Press(0x24, 71, 0), {0, 71}},
      {"End", Press(0x23, 79, 0), {0, 79}},
      {"PgUp", Press(0x21, 73, 0), {0, 73}},
      {"PgDn", Press(0x22, 81, 0), {0, 81}},
      {"Ins", Press(0x2D, 82, 0), {0, 82}},
      {"Del", Press(0x2E, 83, 0), {0, 83}},
      {"F1", Press(0x70, 59, 0), {0, 59}},
      {"F10", Press(0x79, 68, 0), {0, 68}},
      {"a special key known by its scan code alone", Press(0, 80, 0), {0, 80}},
      {"the numeric pad's 8 with Num Lock is a character", Press(0x68, 72, L'8'), {'8'}},
      {"Ctrl-@", Press('2', 3, 0, kLeftCtrl), {0, 3}},
      {"a code page 437 letter", Press(0xDE, 40, L'\u00e9'), {130}},
      {"a code page 437 frame", Press(0, 0, L'\u2554'), {201}},
      {"a character the PC has not", Press(0, 0, L'\u20ac'), {}},
      {"Shift alone", Press(0x10, 42, 0), {}},
      {"F11, which the PC has not", Press(0x7A, 87, 0), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(CodesOf(c.event), c.keys) << c.what;
}

TEST(KeyCodesOf, ReleasesGiveNothingAndRepeatsRepeat) {
  KeyEvent release = Press('A', 30, L'a');
  release.key_down = false;
  EXPECT_EQ(CodesOf(release), std::vector<int>{});
  KeyEvent held = Press(0x28, 80, 0);
  held.repeat = 3;
  // The pair is repeated as a whole, 0 80 three times, so a reader taking two codes per key stays
  // in step.
  EXPECT_EQ(CodesOf(held), (std::vector<int>{0, 80, 0, 80, 0, 80}));
}

}  // namespace
}  // namespace vorn
