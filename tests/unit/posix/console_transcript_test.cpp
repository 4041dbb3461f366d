// The transcript renderer: the screen's rows written to a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include "test_console.h"
#include "vorn/base/way_out.h"
#include "vorn/console/frame.h"
#include "vorn/console/transcript.h"

namespace vorn {
namespace {

// Runs `draw` on a console whose transcript goes to a pipe, and returns
// what the transcript wrote.
template <typename Draw>
std::string TranscriptOf(Draw draw) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  ScreenModel screen;
  Transcript transcript(screen, fds[1]);
  testing::FakeKeyboard keyboard;
  {
    Console console(screen, transcript, keyboard);
    draw(console);
    console.Finish();
  }
  close(fds[1]);
  std::string out = testing::ReadAll(fds[0]);
  close(fds[0]);
  return out;
}

TEST(Transcript, RowsInTheOrderTheyLeaveTheScreen) {
  EXPECT_EQ(TranscriptOf([](Console& c) {
              c.WriteLn("one  ");
              c.WriteLn();
              c.WriteLn("three");
            }),
            "one\n\nthree\n");
  // Clearing writes the rows down to the last non-blank one first.
  EXPECT_EQ(TranscriptOf([](Console& c) {
              c.WriteLn("a");
              c.GotoXY(1, 4);
              c.Write("d");
              c.ClearScreen();
              c.Write("e");
            }),
            "a\n\n\nd\ne\n");
  // A scroll writes the row that leaves at the top.
  EXPECT_EQ(TranscriptOf([](Console& c) {
              for (int i = 1; i <= 26; ++i) c.WriteLn("line " + std::to_string(i));
            }),
            [] {
              std::string s;
              for (int i = 1; i <= 26; ++i) s += "line " + std::to_string(i) + "\n";
              return s;
            }());
}

// Like every row, the prompt row loses its trailing blanks.
TEST(Transcript, PromptRowIsWrittenBeforeInputWithoutItsLineEnd) {
  std::string out = TranscriptOf([](Console& c) {
    c.WriteLn("Parameter file not found--X");
    c.Write("Continue? ");
    std::string answer = c.ReadLine(12);
    c.WriteLn("next");
  });
  EXPECT_EQ(out, "Parameter file not found--X\nContinue?\nnext\n");
}

TEST(Transcript, WhatFollowsThePromptOnItsRowJoinsItsLine) {
  EXPECT_EQ(TranscriptOf([](Console& c) {
              c.GotoXY(1, 25);
              c.Write("Press any key to continue");
              c.WaitForKey();
              c.Screen().Write("^C");  // as a Ctrl-Break at the prompt writes it
              c.Screen().NewLine();
            }),
            std::string(24, '\n') + "Press any key to continue^C\n");
  // A row that changed under the prompt adds nothing to it.
  EXPECT_EQ(TranscriptOf([](Console& c) {
              c.Write("Continue? ");
              c.ReadLine(12);
              c.GotoXY(1, 1);
              c.ClearEol();
              c.Write("other");
              c.GotoXY(1, 2);
              c.Write("next");
            }),
            "Continue?\nnext\n");
}

TEST(Transcript, CellsAbove127AreUtf8Glyphs) {
  EXPECT_EQ(TranscriptOf([](Console& c) { DrawBox(c, 1, 1, 3, 2, kDoubleLine); }), "╔═╗\n╚═╝\n");
}

struct RunEnded {
  int code;
};

[[noreturn]] void ThrowRunEnded(int code) {
  throw RunEnded{code};
}

// A transcript on the descriptor `fd`, with every end of the run turned into
// RunEnded and SIGPIPE ignored as vorn ignores it.
struct TranscriptOn {
  explicit TranscriptOn(int fd) : transcript(screen, fd) {
    SetRunEndHook(ThrowRunEnded);
    old_pipe_action = std::signal(SIGPIPE, SIG_IGN);
  }
  ~TranscriptOn() {
    SetRunEndHook(nullptr);
    std::signal(SIGPIPE, old_pipe_action);
  }
  // A page that scrolls, a clear, a prompt and the end of the run.
  void Draw() {
    for (int i = 1; i <= 30; ++i) console.WriteLn("line " + std::to_string(i));
    console.ClearScreen();
    console.Write("Continue? ");
    console.ReadLine(12);
    console.WriteLn("after");
    console.Finish();
  }
  ScreenModel screen;
  Transcript transcript;
  testing::FakeKeyboard keyboard;
  Console console{screen, transcript, keyboard};
  void (*old_pipe_action)(int);
};

TEST(Transcript, PipeWhoseReaderHasGoneStopsItQuietly) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  TranscriptOn out(fds[1]);
  EXPECT_FALSE(out.transcript.ReaderGone());
  try {
    out.Draw();
  } catch (const RunEnded& ended) {
    ADD_FAILURE() << "the run ended with " << ended.code;
  }
  EXPECT_TRUE(out.transcript.ReaderGone());
  close(fds[1]);
}

TEST(Transcript, ReaderThatGoesLaterStopsItToo) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  TranscriptOn out(fds[1]);
  out.console.WriteLn("read");
  out.console.WaitForKey();
  char got[16];
  ssize_t n = read(fds[0], got, sizeof got);
  EXPECT_EQ(std::string(got, n > 0 ? static_cast<std::size_t>(n) : 0), "read\n");
  close(fds[0]);
  EXPECT_NO_THROW(out.Draw());
  EXPECT_TRUE(out.transcript.ReaderGone());
  close(fds[1]);
}

TEST(Transcript, FullDeviceIsAFailedConsoleWrite) {
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  TranscriptOn out(fd);
  int code = 0;
  try {
    out.Draw();
  } catch (const RunEnded& ended) {
    code = ended.code;
  }
  EXPECT_EQ(code, kConsoleWriteFault);
  EXPECT_FALSE(out.transcript.ReaderGone());
  close(fd);
}

}  // namespace
}  // namespace vorn
