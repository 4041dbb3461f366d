// A console for unit tests: the screen model, no renderer, and a keyboard
// that plays back given keys and lines.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <deque>
#include <string>

#include "vorn/console/console.h"

namespace vorn::testing {

class FakeKeyboard : public Keyboard {
 public:
  std::deque<int> keys;
  std::deque<std::string> lines;
  bool KeyWaiting() override { return !keys.empty(); }
  bool WaitForKey() override { return !keys.empty(); }
  int ReadKey() override {
    if (keys.empty()) return kNoKey;
    int k = keys.front();
    keys.pop_front();
    return k;
  }
  std::string ReadLine(std::size_t capacity) override {
    if (lines.empty()) return {};
    std::string line = lines.front().substr(0, capacity);
    lines.pop_front();
    return line;
  }
};

// Everything that can be read from fd until its end.
inline std::string ReadAll(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

struct TestConsole {
  ScreenModel screen;
  NullRenderer renderer;
  FakeKeyboard keyboard;
  Console console{screen, renderer, keyboard};

  // The rows from first to last, each without trailing blanks.
  std::string Rows(int first = 1, int last = kScreenRows) const {
    std::string text;
    for (int r = first; r <= last; ++r) text += screen.RowText(r) + "\n";
    return text;
  }
};

// Shows the screen's first rows on standard error when the run ends, where
// a death test can see them after the run has exited: "/row1=.../rowN=.../".
class RowsOnExit : public Renderer {
 public:
  RowsOnExit(const ScreenModel& screen, int rows) : screen_(screen), rows_(rows) {}
  void Finish() override {
    std::string text;
    for (int row = 1; row <= rows_; ++row)
      text += "/row" + std::to_string(row) + "=" + screen_.RowText(row);
    text += "/\n";
    std::fputs(text.c_str(), stderr);
  }

 private:
  const ScreenModel& screen_;
  int rows_;
};

// A console whose screen's first `Rows` rows a death test reads on exit.
template <int Rows>
struct ExitConsole {
  ScreenModel screen;
  RowsOnExit renderer{screen, Rows};
  FakeKeyboard keyboard;
  Console console{screen, renderer, keyboard};
};

}  // namespace vorn::testing
