// The keyboard a run gets for its standard input, and how the terminal's
// keyboard is tied to the screen shown on that terminal.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "vorn/console/screen.h"
#include "vorn/console/terminal_keyboard.h"
#include "vorn/console/terminal_renderer.h"
#include "vorn/console/terminal_signals.h"

namespace vorn {
namespace {

// Counts what the choice asks of a terminal's keyboard.
class CountingKeyboard : public TerminalKeyboard {
 public:
  explicit CountingKeyboard(int& raw_calls) : raw_calls_(raw_calls) {}
  void EnterRaw() override { ++raw_calls_; }
  bool KeyWaiting() override { return false; }
  bool WaitForKey() override { return false; }
  int ReadKey() override { return kNoKey; }
  std::string ReadLine(std::size_t /*capacity*/) override { return {}; }
  bool HookSet() const { return HasInterruptHook(); }
  bool AskHook() { return Interrupted(); }

 private:
  int& raw_calls_;
};

// A renderer that never places its cursor, so that nothing it may write
// steers the stream it writes to; it counts its looks for events, which
// every drawing step takes first.
struct Screen {
  Screen()
      : renderer(
            model, 2, false,
            [] {
              return TerminalSize{kScreenCols, kScreenRows};
            },
            false) {
    renderer.SetEventCheck([this] {
      ++drawing_steps;
      return TerminalEvents{};
    });
  }
  ScreenModel model;
  TerminalRenderer renderer;
  int drawing_steps = 0;
};

TEST(ChooseKeyboard, StandardInputThatIsNoTerminalGivesItsBytesAsKeys) {
  for (bool screen_on_terminal : {false, true}) {
    SCOPED_TRACE(screen_on_terminal ? "screen on a terminal" : "transcript");
    Screen screen;
    int made = 0;
    std::unique_ptr<Keyboard> keyboard =
        ChooseKeyboard(false, screen_on_terminal ? &screen.renderer : nullptr, [&made] {
          ++made;
          return std::unique_ptr<TerminalKeyboard>();
        });
    EXPECT_NE(dynamic_cast<ScriptedKeyboard*>(keyboard.get()), nullptr);
    EXPECT_EQ(made, 0);
  }
}

TEST(ChooseKeyboard, TerminalWithoutTheScreenIsNeverRead) {
  int made = 0;
  std::unique_ptr<Keyboard> keyboard = ChooseKeyboard(true, nullptr, [&made] {
    ++made;
    return std::unique_ptr<TerminalKeyboard>();
  });
  EXPECT_NE(dynamic_cast<AbsentKeyboard*>(keyboard.get()), nullptr);
  EXPECT_EQ(made, 0);
  EXPECT_FALSE(keyboard->KeyWaiting());
  EXPECT_EQ(keyboard->ReadKey(), kNoKey);
}

// The terminal's own keyboard turns raw at the screen's first clear only,
// and its wait for a key draws the screen and ends at a Ctrl-Break.
TEST(ChooseKeyboard, TerminalWithTheScreenIsTiedToIt) {
  Screen screen;
  int raw_calls = 0;
  CountingKeyboard* made = nullptr;
  std::unique_ptr<Keyboard> keyboard = ChooseKeyboard(true, &screen.renderer, [&] {
    auto keyboard = std::make_unique<CountingKeyboard>(raw_calls);
    made = keyboard.get();
    return keyboard;
  });
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(keyboard.get(), made);
  ASSERT_TRUE(made->HookSet());

  EXPECT_EQ(raw_calls, 0);
  const int steps = screen.drawing_steps;
  EXPECT_EQ(made->AskHook(), CtrlBreakArrived());
  EXPECT_GT(screen.drawing_steps, steps);
  EXPECT_EQ(raw_calls, 0);

  for (int clear = 0; clear < 2; ++clear) {
    screen.renderer.BeforeClear();
    screen.renderer.AfterClear();
  }
  EXPECT_EQ(raw_calls, 1);
}

}  // namespace
}  // namespace vorn
