// The transcript on Windows: the screen's rows written to standard output
// when it is a pipe, byte for byte as on any host.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "test_console.h"
#include "vorn/base/way_out.h"
#include "vorn/console/frame.h"
#include "vorn/console/transcript.h"

namespace vorn {
namespace {

// Runs `draw` on a console whose transcript goes to standard output, made a
// pipe for the while, and returns what the pipe received.
template <typename Draw>
std::string TranscriptOf(Draw draw) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  EXPECT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 1 << 20));
  HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, write_end);
  ScreenModel screen;
  Transcript transcript(screen, 1);
  testing::FakeKeyboard keyboard;
  {
    Console console(screen, transcript, keyboard);
    draw(console);
    console.Finish();
  }
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(write_end);
  std::string out;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
  CloseHandle(read_end);
  return out;
}

TEST(Transcript, RowsInTheOrderTheyLeaveTheScreenWithNoLineEndTranslation) {
  EXPECT_EQ(TranscriptOf([](Console& c) {
              for (int i = 1; i <= 26; ++i) c.WriteLn("line " + std::to_string(i) + "  ");
            }),
            [] {
              std::string s;
              for (int i = 1; i <= 26; ++i) s += "line " + std::to_string(i) + "\n";
              return s;
            }());
}

TEST(Transcript, PromptRowBeforeInputAndGlyphsAsUtf8) {
  EXPECT_EQ(TranscriptOf([](Console& c) {
              DrawBox(c, 1, 1, 3, 2, kDoubleLine);
              c.GotoXY(1, 3);
              c.Write("Continue? ");
              c.ReadLine(12);
              c.WriteLn("next");
            }),
            "╔═╗\n╚═╝\nContinue?\nnext\n");
}

struct RunEnded {
  int code;
};

[[noreturn]] void ThrowRunEnded(int code) {
  throw RunEnded{code};
}

// A pipe whose reading end is closed before anything is written, or once
// the first prompt has been read: the transcript stops quietly, and the run
// goes on without a runtime error.
TEST(Transcript, PipeWhoseReaderHasGoneStopsItQuietly) {
  for (bool read_first : {false, true}) {
    SCOPED_TRACE(read_first ? "closed after a prompt" : "closed at once");
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 1 << 16));
    HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, write_end);
    SetRunEndHook(ThrowRunEnded);
    ScreenModel screen;
    Transcript transcript(screen, 1);
    testing::FakeKeyboard keyboard;
    Console console(screen, transcript, keyboard);
    if (read_first) {
      console.WriteLn("read");
      console.WaitForKey();
      char got[16];
      DWORD n = 0;
      EXPECT_TRUE(ReadFile(read_end, got, sizeof got, &n, nullptr));
      EXPECT_EQ(std::string(got, n), "read\n");
    }
    CloseHandle(read_end);
    try {
      for (int i = 1; i <= 30; ++i) console.WriteLn("line " + std::to_string(i));
      console.ClearScreen();
      console.Write("Continue? ");
      console.ReadLine(12);
      console.Finish();
    } catch (const RunEnded& ended) {
      ADD_FAILURE() << "the run ended with " << ended.code;
    }
    EXPECT_TRUE(transcript.ReaderGone());
    SetRunEndHook(nullptr);
    SetStdHandle(STD_OUTPUT_HANDLE, saved);
    CloseHandle(write_end);
  }
}

}  // namespace
}  // namespace vorn
