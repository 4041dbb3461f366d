// An ending signal still leaves the screen's rows in the transcript.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "test_console.h"
#include "vorn/console/terminal_signals.h"
#include "vorn/console/transcript.h"

namespace vorn {
namespace {

TEST(EndingSignal, WritesTheRowsStillOnTheScreenThenEndsAsTheSignalWould) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    ScreenModel screen;
    Transcript transcript(screen, fds[1]);
    testing::FakeKeyboard keyboard;
    Console console(screen, transcript, keyboard);
    InstallSignalHandlers();
    console.ClearScreen();
    console.WriteLn("panel row \xcd");
    console.WriteLn("Created FOO.1");
    raise(SIGTERM);
    _exit(3);  // not reached: the signal ends the process
  }
  close(fds[1]);
  std::string out = testing::ReadAll(fds[0]);
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(out, "panel row ═\nCreated FOO.1\n");
}

}  // namespace
}  // namespace vorn
