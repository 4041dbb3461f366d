// The run's lines on standard output: each whole, however long.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/unit/fileio_test_dir.h"
#include "tests/unit/test_console.h"
#include "vorn/console/messages.h"

namespace vorn {
namespace {

// The lines reach standard output as they are, each with one line feed: a
// line longer than the screen's 80 columns is not wrapped, and an empty
// one (a reason the host did not give) is left out.
TEST(EndRunWithDeathTest, StandardOutputTakesEachLineWhole) {
  testing::TestDir dir;
  const std::string path = dir / "out.txt";
  const std::string wide = "W" + std::string(120, 'x') + " records: FAILED";
  EXPECT_EXIT(
      {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, 1) < 0) _exit(99);
        testing::TestConsole con;
        EndRunWith(con.console, {wide, "", "Nothing joined."}, LinesTo::kStandardOutput);
      },
      ::testing::ExitedWithCode(1), "");
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(testing::ReadAll(fd), wide + "\nNothing joined.\n");
  close(fd);
}

}  // namespace
}  // namespace vorn
