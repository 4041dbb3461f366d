// Text files: line ends, the Ctrl-Z end, long lines, pending I/O results.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/unit/fileio_test_dir.h"
#include "vorn/console/input_bytes.h"
#include "vorn/fileio/handles.h"
#include "vorn/fileio/textfile.h"

namespace vorn {
namespace {

using testing::TestDir;
using Lines = std::vector<std::string>;

// Drains a text file by asking Eof before each ReadLine, so an input with no lines gives an empty
// list and a last line without a line end still counts. The tests write exact bytes to a scratch
// directory, open them through TextFile and compare the lines that come back. Failures do not come
// as return values: a call leaves a pending result that IOResult hands out once, so each check has
// to follow the call it is about.
Lines ReadLines(TextFile& file, std::size_t capacity) {
  Lines lines;
  while (!file.Eof()) lines.push_back(file.ReadLine(capacity));
  return lines;
}

TEST(TextFile, LinesEndsAndTheEndMark) {
  // 300 + 2 + 9698 makes 10000 bytes. With a capacity of 255 the cut falls inside the run of a's,
  // and the other 9745 bytes must be skipped up to the line end for "next" to be the second line.
  const std::string long_line = std::string(300, 'a') + "bc" + std::string(9698, 'd');
  struct Case {
    std::string name, bytes;
    std::size_t capacity;
    Lines expected;
  };
  // A CR directly before an LF is one end, any other CR or LF is an end by itself: "\n\r\r\n\n\ra"
  // splits into LF, CR, CR LF, LF, CR, giving five empty lines and then "a". The split literal
  // after \x1a keeps the c out of the hex escape, and the explicit length 7 keeps the NUL from
  // ending the string.
  const Case cases[] = {
      {"empty file", "", 255, {}},
      {"each line end", "cr\rlf\ncrlf\r\nlast", 255, {"cr", "lf", "crlf", "last"}},
      {"final line end", "one\n", 255, {"one"}},
      {"empty lines", "\n\r\r\n\n\ra", 255, {"", "", "", "", "", "a"}},
      {"lf cr is two ends", "a\n\rb", 255, {"a", "", "b"}},
      {"blanks and tabs kept", "  a \t\n", 255, {"  a \t"}},
      {"nothing after ctrl-z",
       "a\nb\x1a"
       "c\nd\n",
       255,
       {"a", "b"}},
      {"only ctrl-z", "\x1a", 255, {}},
      {"ctrl-z after line end", "a\r\n\x1a\r\n", 255, {"a"}},
      {"nul and high bytes",
       std::string("a\0b\n\xff\x80\n", 7),
       255,
       {std::string("a\0b", 3), "\xff\x80"}},
      {"long line cut", long_line + "\nnext", 255, {std::string(255, 'a'), "next"}},
      {"cut at capacity", "abcdef\r\nxy", 3, {"abc", "xy"}},
  };
  TestDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextFile file;
    file.Open(dir.Write("params.txt", c.bytes));
    ASSERT_EQ(IOResult(), 0);
    EXPECT_EQ(ReadLines(file, c.capacity), c.expected);
    file.Close();
    EXPECT_EQ(IOResult(), 0);
  }
}

TEST(TextFile, ReadsALineLongerThanTheBuffer) {
  TestDir dir;
  // The differing last byte shows a lost or misplaced tail. The capacity equals the length, so
  // nothing may be cut, and the second copy ends at the end of the file instead of a line end.
  std::string line(10000, 'x');
  line[9999] = 'y';
  TextFile file;
  file.Open(dir.Write("long", line + "\r\n" + line));
  EXPECT_EQ(ReadLines(file, 10000), (Lines{line, line}));
}

TEST(TextFile, FailedOpenLeavesItsResultOnce) {
  TestDir dir;
  dir.MakeDirectory("folder");
  dir.Write("file", "x");
  struct Case {
    std::string name;
    int16_t expected;
  };
  const Case cases[] = {
      {"missing", kFileNotFound},
      {"nodir/missing", kPathNotFound},
      {"file/inside", kPathNotFound},
      {"folder", kAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextFile file;
    file.Open(dir / c.name);
    EXPECT_EQ(IOResult(), c.expected);
    // The first call took the result, so a second one finds 0.
    EXPECT_EQ(IOResult(), 0);
  }
}

TEST(TextFile, FindsTheNameWhateverItsCase) {
  TestDir dir;
  dir.Write("sub/params.txt", "-P5\n");
  TextFile file;
  file.Open(dir / "SUB\\PARAMS.TXT");
  ASSERT_EQ(IOResult(), 0);
  EXPECT_EQ(ReadLines(file, 255), Lines{"-P5"});
}

TEST(TextFile, UseWithoutOpenLeavesAResult) {
  TextFile file;
  // Eof is true on a file that is not open, which lets a read loop such as ReadLines stop.
  EXPECT_TRUE(file.Eof());
  EXPECT_EQ(IOResult(), kFileNotOpen);
  EXPECT_EQ(file.ReadLine(255), "");
  EXPECT_EQ(IOResult(), kFileNotOpenForInput);
  file.Close();
  EXPECT_EQ(IOResult(), kFileNotOpen);
}

TEST(TextFile, FifoWithoutWriterReadsAsEmpty) {
  TestDir dir;
  std::string name = dir / "fifo";
  // A plain blocking open for reading would wait here until some process opened the FIFO for
  // writing.
  ASSERT_EQ(mkfifo(name.c_str(), 0644), 0);
  alarm(10);  // a hang fails the test instead of stalling the run
  TextFile file;
  file.Open(name);
  EXPECT_EQ(IOResult(), 0);
  EXPECT_TRUE(file.Eof());
  // Cancels the timer, which would otherwise kill a later test in the same process.
  alarm(0);
}

TEST(TextFileDeathTest, ReadErrorIsARuntimeError) {
  // Exit code 1 means the open already failed, 2 that Eof came back without raising the error.
  EXPECT_EXIT(
      {
        TextFile file;
        // Reading this file from its start fails: nothing is mapped there.
        file.Open("/proc/self/mem");
        if (IOResult() != 0) std::_Exit(1);
        file.Eof();
        std::_Exit(2);
      },
      ::testing::ExitedWithCode(kDiskReadError), "Runtime error 100 at ReadParamFile\\.");
}

// Puts the bytes on standard input, reads it as a text file, and exits with
// 0 when the lines came out right and the bytes after the Ctrl-Z are still
// there for the keyboard.
[[noreturn]] void ReadStandardInput() {
  int fds[2];
  if (pipe(fds) != 0) std::_Exit(10);
  const std::string input = "-P5\r\n\n -Q \x1ay\n";
  if (write(fds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    std::_Exit(11);
  }
  // With the last write end closed, reading past the data meets the end of input instead of
  // blocking.
  close(fds[1]);
  dup2(fds[0], 0);
  TextFile file;
  file.Open("");
  if (IOResult() != 0) std::_Exit(12);
  const Lines expected = {"-P5", "", " -Q "};
  if (ReadLines(file, 255) != expected) std::_Exit(13);
  file.Close();
  // The Ctrl-Z itself, byte 26, must still be delivered first, then the y: finding the end does
  // not use it up.
  if (StdinGetByte() != 26 || StdinGetByte() != 'y') std::_Exit(14);
  std::_Exit(0);
}

// Standard input is shared with the keyboard: the lines are taken from it,
// and nothing after the end is read ahead and lost.
TEST(TextFileDeathTest, EmptyNameReadsStandardInput) {
  // The child replaces its own descriptor 0, so the test process keeps its standard input.
  EXPECT_EXIT(ReadStandardInput(), ::testing::ExitedWithCode(0), "");
}

TEST(TextFile, ALineIsWholeUnlessACapacityIsGiven) {
  TestDir dir;
  const std::string long_line(100000, 'x');
  std::string name = dir.Write("long.txt", long_line + "\nnext");
  TextFile file;
  file.Open(name);
  ASSERT_EQ(IOResult(), 0);
  EXPECT_EQ(file.ReadLine(), long_line);
  EXPECT_EQ(file.ReadLine(), "next");
  EXPECT_TRUE(file.Eof());
}

TEST(TextFile, TheSameFileHasOneIdentityWhateverItsName) {
  TestDir dir;
  std::string name = dir.Write("Sub/Params.txt", "-D\n");
  std::string other = dir.Write("other.txt", "-D\n");
  ASSERT_EQ(symlink(name.c_str(), (dir / "link").c_str()), 0);
  FileIdentity by_name, by_case, by_link, of_other, missing;
  ASSERT_TRUE(IdentifyFile(name, by_name));
  ASSERT_TRUE(IdentifyFile(dir / "SUB\\PARAMS.TXT", by_case));
  ASSERT_TRUE(IdentifyFile(dir / "link", by_link));
  ASSERT_TRUE(IdentifyFile(other, of_other));
  EXPECT_FALSE(IdentifyFile(dir / "none.txt", missing));
  EXPECT_EQ(by_case, by_name);
  EXPECT_EQ(by_link, by_name);
  EXPECT_NE(of_other, by_name);

  TextFile file;
  file.Open(dir / "link");
  ASSERT_EQ(IOResult(), 0);
  FileIdentity opened;
  // Asked of the open file rather than a name, the identity must still be that of the link's
  // target.
  ASSERT_TRUE(file.Identify(opened));
  EXPECT_EQ(opened, by_name);
  file.Close();
  EXPECT_FALSE(file.Identify(opened));
}

}  // namespace
}  // namespace vorn
