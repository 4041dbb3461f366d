// An ending of the copy from a thread other than the run's, as the console's
// control handler's: it waits for a piece being created ahead to be noted,
// removes it, and lets no piece be created ahead after it. Each case runs in
// a process of its own, since the ending keeps its lock until the process
// ends.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/unit/windows/win_test_dir.h"
#include "vorn/fileio/handles.h"
#include "vorn/workers/copy_workers.h"
#include "vorn/workers/host_workers.h"

namespace vorn {
namespace {

using testing::WinTestDir;

constexpr const char* kAsExpected = "the ending went as expected";

// Ends the process with what went wrong, or kAsExpected, on standard error.
[[noreturn]] void EndWith(const std::string& wrong) {
  std::fprintf(stderr, "%s\n", wrong.empty() ? kAsExpected : wrong.c_str());
  std::fflush(stderr);
  std::_Exit(0);
}

bool Exists(const std::string& name) {
  return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Piece 2 is created ahead of piece 1 on a thread of its own, noted a
// while after its creation; the ending comes from this thread in between.
void EndingInTheMiddleOfACreationAhead() {
  WinTestDir dir;
  const std::string front = dir.Write("FOO.1", "front");
  const std::string ahead = dir / "FOO.2";
  std::atomic<bool> created{false};
  int handle = 0;
  std::thread run([&] {
    WithEndingSignalsHeld([&] {
      int16_t error = 0;
      handle = HandleCreateNew(ahead, 0, error);
      created = true;
      Sleep(300);
      PiecesAhead::SetFirstUnreported(1);
      PiecesAhead::Note(2, ahead, handle);
    });
  });
  while (!created) Sleep(1);
  EndCopies();
  run.join();
  int16_t error = 0;
  HandleClose(handle, error);
  std::string wrong;
  if (Exists(ahead)) wrong += "the piece created ahead stayed; ";
  if (!Exists(front)) wrong += "the piece being copied went; ";
  // A creation ahead after the ending waits for the process to end.
  std::atomic<bool> created_after{false};
  std::thread([&] { WithEndingSignalsHeld([&] { created_after = true; }); }).detach();
  Sleep(300);
  if (created_after) wrong += "a piece was created ahead after the ending; ";
  // The process ends without the directory's own cleanup.
  std::error_code ignored;
  std::filesystem::remove_all(dir.Path(), ignored);
  EndWith(wrong);
}

// The run's own thread ending inside a body (a refusal, a heap too small)
// goes on with its ending.
void EndingInsideABodyOnTheRunsThread() {
  bool ended = false;
  WithEndingSignalsHeld([&] {
    EndCopies();
    ended = true;
  });
  EndWith(ended ? "" : "the ending did not return");
}

TEST(WinCopyEnding, FromAnotherThreadWaitsForAPieceBeingCreatedAheadAndRemovesIt) {
  EXPECT_EXIT(EndingInTheMiddleOfACreationAhead(), ::testing::ExitedWithCode(0), kAsExpected);
}

TEST(WinCopyEnding, OnTheRunsThreadInsideABodyGoesOn) {
  EXPECT_EXIT(EndingInsideABodyOnTheRunsThread(), ::testing::ExitedWithCode(0), kAsExpected);
}

}  // namespace
}  // namespace vorn
