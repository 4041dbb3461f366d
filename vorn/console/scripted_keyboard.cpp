// The scripted keyboard: standard input's bytes are the keys, in order.
#include "vorn/console/input_bytes.h"
#include "vorn/console/keyboard.h"

namespace vorn {

bool ScriptedKeyboard::KeyWaiting() {
  return StdinByteReady();
}

bool ScriptedKeyboard::WaitForKey() {
  return StdinPeekByte() >= 0;
}

int ScriptedKeyboard::ReadKey() {
  int c = StdinGetByte();
  return c < 0 ? kNoKey : c;
}

std::string ScriptedKeyboard::ReadLine(std::size_t capacity) {
  std::string line;
  for (;;) {
    int c = StdinGetByte();
    if (c < 0 || c == '\n') break;
    if (c == '\r') {
      // A carriage return and line feed end one answer, not two.
      if (StdinByteReady() && StdinPeekByte() == '\n') StdinGetByte();
      break;
    }
    if (line.size() < capacity) line.push_back(static_cast<char>(c));
  }
  return line;
}

}  // namespace vorn
