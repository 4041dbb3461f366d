// An ending signal still leaves the screen's rows in the transcript, and a
// thread the run starts takes none of the signals the run answers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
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

// The mask is looked at from inside the thread; the starter's own mask is
// what it was before.
TEST(QuietThread, BlocksEverySignalButItsOwnFaults) {
  sigset_t before;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &before), 0);
  std::promise<sigset_t> seen;
  std::future<sigset_t> mask = seen.get_future();
  ASSERT_TRUE(StartQuietThread([&seen] {
    sigset_t inside;
    pthread_sigmask(SIG_SETMASK, nullptr, &inside);
    seen.set_value(inside);
  }));
  const sigset_t inside = mask.get();
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGCONT, SIGTSTP, SIGUSR1}) {
    EXPECT_TRUE(sigismember(&inside, sig)) << "signal " << sig;
  }
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    EXPECT_FALSE(sigismember(&inside, sig)) << "signal " << sig;
  }
  sigset_t after;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &after), 0);
  EXPECT_EQ(sigismember(&after, SIGINT), sigismember(&before, SIGINT));
  EXPECT_EQ(sigismember(&after, SIGTERM), sigismember(&before, SIGTERM));
}

}  // namespace
}  // namespace vorn
