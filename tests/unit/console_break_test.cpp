// Ctrl-Break: whichever console operation comes next writes "^C" and ends
// the run with exit code 255.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "tests/unit/test_console.h"
#include "vorn/base/way_out.h"
#include "vorn/console/frame.h"

namespace vorn {
namespace {

// Shows the screen's first two rows as the run ends.
class LastRowsRenderer : public Renderer {
 public:
  explicit LastRowsRenderer(const ScreenModel& screen) : screen_(screen) {}
  void Finish() override {
    std::fprintf(stderr, "[%s][%s]\n", screen_.RowText(1).c_str(), screen_.RowText(2).c_str());
  }

 private:
  const ScreenModel& screen_;
};

void BreakThen(const std::function<void(Console&)>& operation) {
  ScreenModel screen;
  LastRowsRenderer renderer(screen);
  testing::FakeKeyboard keyboard;
  keyboard.keys = {'a', 'b'};
  Console console(screen, renderer, keyboard);
  console.Write("Press any key to continue");
  NoteCtrlBreak();
  operation(console);
  EndRun(0);
}

TEST(CtrlBreakDeathTest, NextConsoleOperationEndsTheRun) {
  struct Case {
    const char* name;
    std::function<void(Console&)> operation;
  };
  const Case cases[] = {
      {"write", [](Console& c) { c.Write("x"); }},
      {"key read", [](Console& c) { c.ReadKey(); }},
      {"key wait", [](Console& c) { WaitKey(c); }},
      // A run that only polls the keyboard between blocks (as with -Q).
      {"keyboard poll", [](Console& c) { PollKeyboard(c); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(BreakThen(c.operation), ::testing::ExitedWithCode(255),
                "\\[Press any key to continue\\^C\\]\\[\\]");
  }
}

}  // namespace
}  // namespace vorn
