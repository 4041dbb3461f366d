// The key decoder: terminal bytes in, PC key codes out, case by case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_console.h"
#include "vorn/console/key_decoder.h"

namespace vorn {
namespace {

std::string Printable(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) text += c == 27 ? std::string("ESC") : std::string(1, c);
  return text;
}

TEST(DecodeKeys, Table) {
  struct Case {
    std::string bytes;
    bool complete;
    std::vector<int> keys;
    std::size_t used;
  };
  const std::string esc = "\x1b";
  const Case cases[] = {
      // Character keys are their bytes; Ctrl-C stays 3, Enter 13.
      {"a", false, {'a'}, 1},
      {"\x03", false, {3}, 1},
      {"\r", false, {13}, 1},
      {"xy\x03z", false, {'x', 'y', 3, 'z'}, 4},
      // Backspace and Ctrl-@ as the PC gives them.
      {"\x7f", false, {8}, 1},
      {std::string(1, '\0'), false, {0, 3}, 1},
      // Cursor and editing keys, in both cursor-key modes.
      {esc + "[A", false, {0, 72}, 3},
      {esc + "[B", false, {0, 80}, 3},
      {esc + "[D", false, {0, 75}, 3},
      {esc + "[C", false, {0, 77}, 3},
      {esc + "OA", false, {0, 72}, 3},
      {esc + "OD", false, {0, 75}, 3},
      {esc + "[H", false, {0, 71}, 3},
      {esc + "[1~", false, {0, 71}, 4},
      {esc + "OH", false, {0, 71}, 3},
      {esc + "[F", false, {0, 79}, 3},
      {esc + "[4~", false, {0, 79}, 4},
      {esc + "[5~", false, {0, 73}, 4},
      {esc + "[6~", false, {0, 81}, 4},
      {esc + "[2~", false, {0, 82}, 4},
      {esc + "[3~", false, {0, 83}, 4},
      // Function keys F1-F10.
      {esc + "OP", false, {0, 59}, 3},
      {esc + "OS", false, {0, 62}, 3},
      {esc + "[11~", false, {0, 59}, 5},
      {esc + "[15~", false, {0, 63}, 5},
      {esc + "[17~", false, {0, 64}, 5},
      {esc + "[21~", false, {0, 68}, 5},
      {esc + "[[A", false, {0, 59}, 4},
      {esc + "[[E", false, {0, 63}, 4},
      // With a modifier the key is the plain one.
      {esc + "[1;5A", false, {0, 72}, 6},
      {esc + "[3;2~", false, {0, 83}, 6},
      // Keys the PC lacks (F12, a focus report) are dropped whole.
      {esc + "[24~x", false, {'x'}, 6},
      {esc + "[I", false, {}, 3},
      // Several keys in one read.
      {esc + "[A" + esc + "[B\x03", false, {0, 72, 0, 80, 3}, 7},
      // Esc not starting a sequence: 27, then the next byte as its own key.
      {esc + "x", false, {27, 'x'}, 2},
      {esc + esc + "[A", false, {27, 0, 72}, 4},
      {esc + "\x03", false, {27, 3}, 2},
      // Bytes that end inside a sequence wait for the rest...
      {esc, false, {}, 0},
      {"a" + esc, false, {'a'}, 1},
      {esc + "[", false, {}, 0},
      {esc + "[1;5", false, {}, 0},
      {esc + "O", false, {}, 0},
      {esc + "[[", false, {}, 0},
      // ...unless no more will come: a lone Esc is 27, a cut sequence its bytes.
      {esc, true, {27}, 1},
      {"a" + esc, true, {'a', 27}, 2},
      {esc + "[", true, {27, '['}, 2},
      {esc + "[1;", true, {27, '[', '1', ';'}, 4},
      {esc + "O", true, {27, 'O'}, 2},
      // A complete sequence needs no more bytes whether or not more come.
      {esc + "[A", true, {0, 72}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.bytes) + (c.complete ? " (complete)" : ""));
    std::vector<int> keys;
    EXPECT_EQ(DecodeKeys(c.bytes, c.complete, keys), c.used);
    EXPECT_EQ(keys, c.keys);
  }
}

// Bytes that arrive in pieces decode to the same keys as when they arrive
// at once, wherever the pieces are cut.
TEST(DecodeKeys, SequencesSplitAcrossReads) {
  const std::string bytes = "a\x1b[1;5A\x1bOP\x1b[21~\x03";
  const std::vector<int> expected = {'a', 0, 72, 0, 59, 0, 68, 3};
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    std::vector<int> keys;
    std::string pending = bytes.substr(0, cut);
    pending.erase(0, DecodeKeys(pending, false, keys));
    pending += bytes.substr(cut);
    pending.erase(0, DecodeKeys(pending, false, keys));
    EXPECT_EQ(pending, "");
    EXPECT_EQ(keys, expected);
  }
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// Once the keys are ignored (standard input is the split's input), the
// keyboard's keys and lines stay unread: nothing waits, a wait returns at
// once, an answer is empty.
TEST(IgnoredKeys, NothingIsReadFromTheKeyboard) {
  testing::TestConsole tc;
  tc.keyboard.keys = {kCtrlC, 'y'};
  tc.keyboard.lines = {"yes"};
  EXPECT_TRUE(tc.console.KeyPressed());
  tc.console.IgnoreKeys();
  EXPECT_FALSE(tc.console.KeyPressed());
  EXPECT_FALSE(tc.console.WaitForKey());
  EXPECT_EQ(tc.console.ReadKey(), kNoKey);
  EXPECT_EQ(tc.console.ReadLine(12), "");
  EXPECT_EQ(tc.keyboard.keys.size(), 2u);
  EXPECT_EQ(tc.keyboard.lines.size(), 1u);
}

}  // namespace
}  // namespace vorn
