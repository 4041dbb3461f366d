// How many threads copy by default on Windows: a file whose volume cannot
// be asked is not on a disk that turns, and the default stays within its
// bounds either way.
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/windows/win_test_dir.h"
#include "vorn/fileio/handles.h"
#include "vorn/workers/copy_workers.h"
#include "vorn/workers/host_workers.h"

namespace vorn {
namespace {

using testing::WinTestDir;

TEST(WinTurningDisk, AHandleNotOpenIsOnNoDisk) {
  EXPECT_FALSE(OnTurningDisk(4000));
}

TEST(WinTurningDisk, TheDefaultForAFileIsOneToEightThreads) {
  WinTestDir dir;
  std::string name = dir.Write("input.txt", "some bytes");
  int16_t error = -1;
  int handle = HandleOpen(name, 0, error);
  ASSERT_EQ(error, 0);
  const int threads = CopyWorkers::DefaultCount(handle);
  EXPECT_GE(threads, 1);
  EXPECT_LE(threads, 8);
  if (OnTurningDisk(handle)) {
    EXPECT_EQ(threads, 1);
  }
  HandleClose(handle, error);
}

}  // namespace
}  // namespace vorn
