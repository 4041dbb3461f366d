// The keyboard as the program sees it: waiting keys, one key, one typed line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vorn {

constexpr int kCtrlC = 3;
constexpr int kEsc = 27;
// ReadKey's answer when no key will ever come (the scripted keyboard's end).
constexpr int kNoKey = -1;

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // True when a key can be read at once; never waits.
  virtual bool KeyWaiting() = 0;
  // Waits until a key is waiting; false when none ever will be.
  virtual bool WaitForKey() = 0;
  // The next key (0 then a scan code for keys without a character),
  // waiting for one; kNoKey when none ever will come.
  virtual int ReadKey() = 0;
  // One line typed as an answer, without its line end, at most `capacity`
  // characters kept.
  virtual std::string ReadLine(std::size_t capacity) = 0;

  // What the terminal itself showed while the last answer line was typed
  // (its own echo, in full), and whether it echoed the line end too; none
  // for a keyboard that shows nothing.
  struct LineEcho {
    std::string text;
    bool line_end = false;
  };
  virtual std::optional<LineEcho> LastLineEcho() const { return std::nullopt; }

  // The run ends: the keyboard's terminal is left as it was found.
  virtual void Finish() {}
};

// Standard input not a terminal: its bytes are the keys, in order.
class ScriptedKeyboard : public Keyboard {
 public:
  bool KeyWaiting() override;
  bool WaitForKey() override;
  int ReadKey() override;
  std::string ReadLine(std::size_t capacity) override;
};

// Standard input a terminal that is not the screen's: no key is ever
// waiting, and every answer is empty.
class AbsentKeyboard : public Keyboard {
 public:
  bool KeyWaiting() override { return false; }
  bool WaitForKey() override { return false; }
  int ReadKey() override { return kNoKey; }
  std::string ReadLine(std::size_t /*capacity*/) override { return {}; }
};

}  // namespace vorn
