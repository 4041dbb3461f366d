// The way out of a run: the exit cleanups first, then the screen's finish
// (a runtime error's line on it), then the line on standard error and the
// exit code.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <string_view>

#include "vorn/base/way_out.h"

namespace vorn {
namespace {

// Each step of the way out says on standard error that it ran, so that the
// death test sees them in their order; each says it at once, before the way
// out writes there by the host's own call.
void Say(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

void NoteCleanup() {
  Say("cleanup;");
}

void NoteFinish(std::string_view line) {
  Say("finish[" + std::string(line) + "];");
}

void NoteErrorLine(const char* bytes, std::size_t size) {
  std::string shown;
  for (std::size_t i = 0; i < size; ++i)
    shown += bytes[i] == '\n' ? std::string("\\n") : std::string(1, bytes[i]);
  Say("error[" + shown + "];");
}

void FinishFailsForLackOfHeap(std::string_view) {
  throw std::bad_alloc();
}

// A fault of the screen while it shows a runtime error's line.
void FinishFaults(std::string_view line) {
  NoteFinish(line);
  RuntimeError(kConsoleWriteFault, "Inner");
}

void EndWith(ScreenFinish screen, const std::function<void()>& way_out) {
  SetExitCleanup(NoteCleanup);
  SetScreenFinish(screen);
  way_out();
}

TEST(WayOutDeathTest, CleanupThenScreenThenExitCode) {
  struct Case {
    const char* name;
    ScreenFinish screen;
    std::function<void()> way_out;
    int code;
    const char* steps;
  };
  const Case cases[] = {
      {"end of the run",
       {NoteFinish, NoteErrorLine},
       [] { EndRun(7); },
       7,
       "^cleanup;finish\\[\\];$"},
      {"runtime error",
       {NoteFinish, NoteErrorLine},
       [] { RuntimeError(kFloatOverflow, "Place"); },
       kFloatOverflow,
       "^cleanup;finish\\[Runtime error 205 at Place\\.\\];"
       "error\\[Runtime error 205 at Place\\.\\\\n\\];$"},
      {"no heap for the screen",
       {FinishFailsForLackOfHeap, NoteErrorLine},
       [] { RuntimeError(kHeapOverflow, "Place"); },
       kHeapOverflow,
       "^cleanup;error\\[Runtime error 203 at Place\\.\\\\n\\];$"},
      {"fault while showing the fault",
       {FinishFaults, NoteErrorLine},
       [] { RuntimeError(kFloatOverflow, "Outer"); },
       kConsoleWriteFault,
       "^cleanup;finish\\[Runtime error 205 at Outer\\.\\];cleanup;"
       "error\\[Runtime error 101 at Inner\\.\\\\n\\];$"},
      {"no screen yet",
       {},
       [] { RuntimeError(kDivisionByZero, "Place"); },
       kDivisionByZero,
       "^cleanup;Runtime error 200 at Place\\.\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(EndWith(c.screen, c.way_out), ::testing::ExitedWithCode(c.code), c.steps);
  }
}

}  // namespace
}  // namespace vorn
