// The file-handle layer on POSIX: error numbers, neutral results, positions,
// limits, and what only a POSIX host has in a piece's place (symbolic links,
// FIFOs, devices); the cases both hosts share are in fileio_handles_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/fileio_replace_check.h"
#include "tests/unit/fileio_test_dir.h"
#include "vorn/fileio/handles.h"
#include "vorn/fileio/posix/host_files.h"

namespace vorn {
namespace {

using testing::InDirectory;
using testing::ReadAll;
using testing::TestDir;

constexpr int16_t kReadWrite = 2;
constexpr int16_t kWriteOnly = 1;

// A byte that differs between neighbouring positions and between blocks.
char PatternByte(std::size_t i) {
  return static_cast<char>((i * 7 + i / 65536) % 251);
}

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = PatternByte(i);
  return bytes;
}

TEST(DosErrorFor, HostErrorsBecomeDosNumbers) {
  struct Case {
    int host_errno;
    bool writing, reading;
    int16_t expected;
  };
  const Case cases[] = {
      {0, false, false, 0},
      {ENOENT, false, false, kFileNotFound},
      {ENOTDIR, false, false, kPathNotFound},
      {ENAMETOOLONG, false, false, kPathNotFound},
      {EMFILE, false, false, kTooManyOpenFiles},
      {ENFILE, false, false, kTooManyOpenFiles},
      {EACCES, false, false, kAccessDenied},
      {EPERM, false, false, kAccessDenied},
      {EROFS, true, false, kAccessDenied},
      {EISDIR, false, true, kAccessDenied},
      {EEXIST, false, false, kAccessDenied},
      {ETXTBSY, true, false, kAccessDenied},
      {EBADF, false, true, kInvalidHandle},
      {EOVERFLOW, false, false, kSeekError},
      {EIO, true, false, kWriteFault},
      {EIO, false, true, kReadFault},
      {EIO, false, false, kGeneralFailure},
      {ENOSPC, true, false, kWriteFault},
      {EINVAL, false, false, kGeneralFailure},
      {ENOMEM, false, true, kGeneralFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("errno " + std::to_string(c.host_errno));
    EXPECT_EQ(DosErrorFor(c.host_errno, c.writing, c.reading), c.expected);
  }
}

TEST(HandleOpen, FailuresGiveHandleZeroAndTheirNumber) {
  TestDir dir;
  dir.Write("file", "x");
  dir.MakeDirectory("folder");
  struct Case {
    std::string name;
    int16_t access, expected;
  };
  const Case cases[] = {
      {"missing", kReadOnly, kFileNotFound},
      {"nodir/missing", kReadOnly, kPathNotFound},
      {"file/inside", kReadOnly, kPathNotFound},
      {"folder", kReadOnly, kAccessDenied},
      {"folder", kReadWrite, kAccessDenied},
      {std::string(300, 'n'), kReadOnly, kPathNotFound},
      {std::string("fi\0le", 5), kReadOnly, kPathNotFound},
      {"file", 7, kInvalidAccessCode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    int16_t error = -1;
    EXPECT_EQ(HandleOpen(dir / c.name, c.access, error), 0);
    EXPECT_EQ(error, c.expected);
  }
}

TEST(HandleOpen, FindsTheFileWhateverItsCaseAndSeparators) {
  TestDir dir;
  dir.Write("sub/foo.bar", "contents");
  InDirectory here(dir.Path());
  int16_t error = -1;
  int handle = HandleOpen("SUB\\FOO.BAR", kReadOnly, error);
  ASSERT_EQ(error, 0);
  char buffer[16];
  uint16_t got = 0;
  HandleRead(handle, buffer, sizeof buffer, got, error);
  EXPECT_EQ(std::string(buffer, got), "contents");
  HandleClose(handle, error);
  EXPECT_EQ(error, 0);
}

TEST(HandleOpen, ReadOnlyFileRefusesWritingButNotReading) {
  TestDir dir;
  std::string name = dir.Write("locked", "x");
  chmod(name.c_str(), 0444);
  int16_t error = -1;
  EXPECT_EQ(HandleOpen(name, kWriteOnly, error), 0);
  EXPECT_EQ(error, kAccessDenied);
  int handle = HandleOpen(name, kReadOnly, error);
  EXPECT_EQ(error, 0);
  HandleClose(handle, error);
}

TEST(HandleOpen, FifoWithoutAWriterOpensAtOnceAndHasNoPositions) {
  TestDir dir;
  std::string name = dir / "fifo";
  ASSERT_EQ(mkfifo(name.c_str(), 0644), 0);
  alarm(10);  // a hang fails the test instead of stalling the run
  int16_t error = -1;
  int handle = HandleOpen(name, kReadOnly, error);
  ASSERT_EQ(error, 0);
  char byte;
  uint16_t got = 1;
  HandleRead(handle, &byte, 1, got, error);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(HandleSeek(handle, Real(), kOriginEnd, error), Real(int16_t{-1}));
  EXPECT_EQ(error, kSeekError);
  alarm(0);
  HandleClose(handle, error);
}

// A piece's name is the program's own: a file of another spelling beside
// it is neither emptied nor taken for it.
TEST(HandleCreate, EmptiesTheFileOfThatSpellingOnly) {
  TestDir dir;
  std::string piece = dir.Write("FOO.1", "old contents");
  std::string other = dir.Write("foo.2", "another program's");
  for (const std::string& name : {piece, dir / "FOO.2"}) {
    SCOPED_TRACE(name);
    int16_t error = -1;
    int handle = HandleCreate(name, 0, error);
    ASSERT_EQ(error, 0);
    uint16_t written = 0;
    HandleWrite(handle, "new", 3, written, error);
    EXPECT_EQ(written, 3);
    EXPECT_EQ(error, 0);
    HandleClose(handle, error);
    EXPECT_EQ(ReadAll(name), "new");
  }
  EXPECT_EQ(ReadAll(other), "another program's");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 3);
}

TEST(HandleCreate, NewFileTakesTheProgramsSpellingAndModeLessUmask) {
  TestDir dir;
  mode_t saved = umask(022);
  int16_t error = -1;
  int handle = HandleCreate(dir / "FOO.1", 0, error);
  umask(saved);
  ASSERT_EQ(error, 0);
  HandleClose(handle, error);
  struct stat st;
  ASSERT_EQ(stat((dir / "FOO.1").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(HandleCreate, RefusesReadOnlyFilesDirectoriesAndMissingPaths) {
  TestDir dir;
  std::string locked = dir.Write("locked", "keep me");
  chmod(locked.c_str(), 0444);
  dir.MakeDirectory("folder");
  struct Case {
    std::string name;
    int16_t expected;
  };
  const Case cases[] = {
      {"locked", kAccessDenied},
      {"folder", kAccessDenied},
      {"nodir/new", kPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int16_t error = -1;
    EXPECT_EQ(HandleCreate(dir / c.name, 0, error), 0);
    EXPECT_EQ(error, c.expected);
  }
  EXPECT_EQ(ReadAll(locked), "keep me");
}

// Whatever is in a name's place, the name as it was: a link still a link,
// a file still holding what it held.
struct Entry {
  std::string name;
  bool is_link;
  std::string contents;  // of a file, or of what a link leads to
};

// One entry of every kind that can be in a piece's place on POSIX.
class PosixPiecePlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("file", "kept");
    dir.Write("foo.1", "another spelling");
    chmod(dir.Write("locked", "kept").c_str(), 0444);
    dir.MakeDirectory("folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("file", (dir / "link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
    ASSERT_EQ(symlink("nodir/nowhere", (dir / "deadend").c_str()), 0);
    ASSERT_EQ(symlink("folder", (dir / "dirlink").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir / "zero").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", (dir / "null").c_str()), 0);
  }

  void ExpectUnchanged() {
    EXPECT_EQ(ReadAll(dir / "file"), "kept");
    EXPECT_EQ(ReadAll(dir / "locked"), "kept");
    EXPECT_EQ(ReadAll(dir / "foo.1"), "another spelling");
    struct stat st;
    ASSERT_EQ(lstat((dir / "fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    for (const char* link : {"link", "dangling", "dirlink", "zero", "null"}) {
      ASSERT_EQ(lstat((dir / link).c_str(), &st), 0) << link;
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
    }
  }

  TestDir dir;
};

TEST_F(PosixPiecePlaceTest, CreateNewLeavesEveryExistingNameAlone) {
  struct Case {
    std::string name;
    int16_t expected;
  };
  const Case cases[] = {
      {"link", kFileExists},    {"dangling", kFileExists}, {"deadend", kFileExists},
      {"dirlink", kFileExists}, {"fifo", kFileExists},     {"zero", kFileExists},
      {"null", kFileExists},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int16_t error = -1;
    EXPECT_EQ(HandleCreateNew(dir / c.name, 0, error), 0);
    EXPECT_EQ(error, c.expected);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
  ExpectUnchanged();
}

TEST_F(PosixPiecePlaceTest, CreateNewMakesTheProgramsSpellingWithModeLessUmask) {
  mode_t saved = umask(022);
  int16_t error = -1;
  int handle = HandleCreateNew(dir / "FOO.1", 0, error);
  umask(saved);
  ASSERT_EQ(error, 0);
  uint16_t written = 0;
  HandleWrite(handle, "piece", 5, written, error);
  HandleClose(handle, error);
  EXPECT_EQ(ReadAll(dir / "FOO.1"), "piece");
  struct stat st;
  ASSERT_EQ(stat((dir / "FOO.1").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ExpectUnchanged();
}

// What may be replaced is opened as it is, its contents kept until the
// caller empties it; nothing else is opened for writing at all.
TEST_F(PosixPiecePlaceTest, OpenToReplaceTakesFilesAndTheNullDeviceOnly) {
  struct Case {
    std::string name;
    int16_t expected;
    std::string contents;  // what the handle reads at first
  };
  const Case cases[] = {
      {"link", 0, "kept"},
      {"FOO.1", 0, ""},     // made, beside foo.1
      {"dangling", 0, ""},  // the link is followed: "nowhere" is made
      {"null", 0, ""},
      {"dirlink", kAccessDenied, ""},
      {"fifo", kAccessDenied, ""},
      {"zero", kAccessDenied, ""},
      {"deadend", kFileNotFound, ""},
  };
  for (const Case& c : cases) {
    testing::ExpectOpenToReplace(dir / c.name, c.expected, c.contents);
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "nowhere"));
  ExpectUnchanged();
}

// A FIFO in a piece's place is refused before anything could reach it: a
// reader waiting on it gets nothing.
TEST_F(PosixPiecePlaceTest, OpenToReplaceRefusesAFifoItsReaderWaitsOn) {
  int reader = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  int16_t error = -1;
  EXPECT_EQ(HandleOpenToReplace(dir / "fifo", 0, error), 0);
  EXPECT_EQ(error, kAccessDenied);
  char byte;
  EXPECT_LE(read(reader, &byte, 1), 0);
  close(reader);
}

// Through a link to a file or to the null device, measured at once.
TEST_F(PosixPiecePlaceTest, TruncateEmptiesAFileAndLeavesTheNullDevice) {
  for (const char* name : {"link", "null"}) {
    SCOPED_TRACE(name);
    int16_t error = -1;
    int handle = HandleOpenToReplace(dir / name, 0, error);
    ASSERT_EQ(error, 0);
    HandleTruncate(handle, error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(HandleSeek(handle, Real(), kOriginEnd, error), Real());
    HandleClose(handle, error);
  }
  EXPECT_EQ(ReadAll(dir / "file"), "");
}

// The file `name` of the directory holding `bytes`, opened to be replaced;
// with `reserve` it also holds blocks reserved past its end. 0 where the
// file system reserves none.
int OpenToReplaceHolding(const TestDir& dir, const std::string& name, const std::string& bytes,
                         bool reserve) {
  int16_t error = -1;
  int handle = HandleOpenToReplace(dir.Write(name, bytes), 0, error);
  EXPECT_EQ(error, 0);
  if (handle != 0 && reserve && fallocate(handle, FALLOC_FL_KEEP_SIZE, 0, 1 << 20) != 0) {
    HandleClose(handle, error);
    return 0;
  }
  return handle;
}

// Emptied and placed at byte 0 whatever the file held: bytes, nothing, or
// only blocks reserved past its end, which it gives back too.
TEST(HandleTruncate, LeavesNoByteNoBlockAndThePositionAtZero) {
  TestDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    bool reserve;  // blocks reserved past the end, the size left as it is
  };
  const Case cases[] = {
      {"bytes", Pattern(70000), false},
      {"empty", "", false},
      {"reserved", "", true},
      {"bytes and reserved", Pattern(5000), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = dir / c.name;
    int handle = OpenToReplaceHolding(dir, c.name, c.bytes, c.reserve);
    if (handle == 0) continue;  // a file system that reserves nothing
    int16_t error = -1;
    HandleSeek(handle, Real(int16_t{100}), kOriginStart, error);
    HandleTruncate(handle, error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(HandleSeek(handle, Real(), kOriginCurrent, error), Real());
    struct stat st;
    ASSERT_EQ(fstat(handle, &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_blocks, 0);
    uint16_t written = 0;
    HandleWrite(handle, "new", 3, written, error);
    HandleClose(handle, error);
    EXPECT_EQ(ReadAll(name), "new");
  }
}

// The file comes to hold the new bytes alone, placed after them, whether
// it held more, fewer, or only blocks reserved past its end. One empty
// already, or given no bytes, is emptied and placed at byte 0 instead.
// Either way the copy's bytes that follow are then all it holds after them.
TEST(HandleRewrite, LeavesTheNewBytesAloneOrAnEmptyFile) {
  TestDir dir;
  struct Case {
    const char* name;
    std::string old_bytes;
    std::string new_bytes;
    bool reserve;  // blocks reserved past the end, the size left as it is
  };
  const Case cases[] = {
      {"longer", Pattern(70000), "new", false},
      {"shorter", "ab", Pattern(5000), false},
      {"as long", Pattern(4096), Pattern(4096).substr(1) + "x", false},
      {"empty", "", "new", false},
      {"reserved", "", "new", true},
      {"bytes and reserved", Pattern(5000), "new", true},
      {"no new bytes", Pattern(5000), "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = dir / c.name;
    int handle = OpenToReplaceHolding(dir, c.name, c.old_bytes, c.reserve);
    if (handle == 0) continue;  // a file system that reserves nothing
    int16_t error = -1;
    const bool emptied = c.new_bytes.empty() || (c.old_bytes.empty() && !c.reserve);
    EXPECT_EQ(HandleRewrite(handle, c.new_bytes.data(), c.new_bytes.size(), error), !emptied);
    EXPECT_EQ(error, 0);
    const std::string kept = emptied ? "" : c.new_bytes;
    EXPECT_EQ(HandleSeek(handle, Real(), kOriginCurrent, error).Value(),
              static_cast<double>(kept.size()));
    struct stat st;
    ASSERT_EQ(fstat(handle, &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(kept.size()));
    EXPECT_LE(st.st_blocks * 512, static_cast<blkcnt_t>(kept.size()) + 4096);
    uint16_t written = 0;
    HandleWrite(handle, "+", 1, written, error);
    HandleClose(handle, error);
    EXPECT_EQ(ReadAll(name), kept + "+");
  }
}

TEST_F(PosixPiecePlaceTest, RewriteLeavesTheNullDevice) {
  int16_t error = -1;
  int handle = HandleOpenToReplace(dir / "null", 0, error);
  ASSERT_EQ(error, 0);
  EXPECT_FALSE(HandleRewrite(handle, "new", 3, error));
  EXPECT_EQ(error, 0);
  HandleClose(handle, error);
}

// A file of the program's spelling beside a file of another one: both are
// kept apart when the piece's directory is found in another case.
TEST(HandleCreateNew, FindsTheDirectoryInAnyCaseButNotThePiece) {
  TestDir dir;
  InDirectory here(dir.Path());
  dir.Write("Out/foo.1", "another program's");
  int16_t error = -1;
  int handle = HandleCreateNew("OUT\\FOO.1", 0, error);
  ASSERT_EQ(error, 0);
  HandleClose(handle, error);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "Out/FOO.1"));
  EXPECT_EQ(ReadAll(dir / "Out/foo.1"), "another program's");
  EXPECT_FALSE(std::filesystem::exists(dir / "OUT"));
}

class OpenFileTest : public ::testing::Test {
 protected:
  void Open(const std::string& bytes) {
    std::string name = dir.Write("data", bytes);
    int16_t error = -1;
    handle = HandleOpen(name, kReadOnly, error);
    ASSERT_EQ(error, 0);
  }
  void TearDown() override {
    int16_t error;
    if (handle != 0) HandleClose(handle, error);
  }
  TestDir dir;
  int handle = 0;
};

TEST_F(OpenFileTest, SeekPlacesExactlyAndReadFindsTheBytesThere) {
  Open(Pattern(100001));
  for (int32_t position : {0, 1, 65535, 65536, 100000}) {
    SCOPED_TRACE(position);
    int16_t error = -1;
    EXPECT_EQ(HandleSeek(handle, Real(position), kOriginStart, error), Real(position));
    EXPECT_EQ(error, 0);
    char byte = 0;
    uint16_t got = 0;
    HandleRead(handle, &byte, 1, got, error);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(byte, PatternByte(position));
  }
}

TEST_F(OpenFileTest, SeekDropsTheFraction) {
  Open(Pattern(10));
  int16_t error = -1;
  EXPECT_EQ(HandleSeek(handle, Real::FromDouble(1.5), kOriginStart, error), Real(int16_t{1}));
  EXPECT_EQ(HandleSeek(handle, Real::FromDouble(2.99), kOriginStart, error), Real(int16_t{2}));
}

TEST_F(OpenFileTest, SeekToTheEndMeasures) {
  Open(Pattern(100000));
  int16_t error = -1;
  EXPECT_EQ(HandleSeek(handle, Real(), kOriginEnd, error), Real(int32_t{100000}));
  EXPECT_EQ(error, 0);
  char byte;
  uint16_t got = 1;
  HandleRead(handle, &byte, 1, got, error);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(error, 0);
}

TEST_F(OpenFileTest, SeekToTheEndOfAnEmptyFileGivesZero) {
  Open("");
  int16_t error = -1;
  EXPECT_EQ(HandleSeek(handle, Real(), kOriginEnd, error), Real());
  EXPECT_EQ(error, 0);
}

TEST_F(OpenFileTest, SeekOutsideTheHostsRangeFails) {
  Open(Pattern(10));
  struct Case {
    double position;
    int16_t origin, expected;
  };
  const Case cases[] = {
      {-1, kOriginStart, kSeekError},   {-11, kOriginEnd, kSeekError},
      {1e19, kOriginStart, kSeekError}, {-1e19, kOriginEnd, kSeekError},
      {0, 3, kInvalidFunction},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    int16_t error = -1;
    EXPECT_EQ(HandleSeek(handle, Real::FromDouble(c.position), c.origin, error), Real(int16_t{-1}));
    EXPECT_EQ(error, c.expected);
  }
}

TEST_F(OpenFileTest, ReadPastTheEndGivesWhatIsLeftThenNothing) {
  Open(Pattern(5096));
  std::vector<char> buffer(4096);
  uint16_t got = 0;
  int16_t error = -1;
  HandleRead(handle, buffer.data(), 4096, got, error);
  EXPECT_EQ(got, 4096);
  HandleRead(handle, buffer.data(), 4096, got, error);
  EXPECT_EQ(got, 1000);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(buffer[999], PatternByte(5095));
  HandleRead(handle, buffer.data(), 4096, got, error);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(error, 0);
}

TEST(ClosedHandle, EveryOperationFailsWithInvalidHandle) {
  TestDir dir;
  int16_t error = -1;
  int handle = HandleCreate(dir / "gone", 0, error);
  ASSERT_EQ(error, 0);
  HandleClose(handle, error);
  ASSERT_EQ(error, 0);

  EXPECT_EQ(HandleSeek(handle, Real(), kOriginStart, error), Real(int16_t{-1}));
  EXPECT_EQ(error, kInvalidHandle);
  char byte = 'x';
  uint16_t count = 9;
  HandleRead(handle, &byte, 1, count, error);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(error, kInvalidHandle);
  count = 9;
  HandleWrite(handle, &byte, 1, count, error);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(error, kInvalidHandle);
  HandleClose(handle, error);
  EXPECT_EQ(error, kInvalidHandle);
}

// Writes 100 bytes and then 1 under a file size limit of 10 bytes; exits
// with 0 when the first write reported 10 and the second 0, both with error 0.
[[noreturn]] void WriteBeyondTheLimit(const std::string& name) {
  rlimit limit{10, 10};
  setrlimit(RLIMIT_FSIZE, &limit);
  int16_t error = -1;
  int handle = HandleCreate(name, 0, error);
  uint16_t first = 0;
  HandleWrite(handle, Pattern(100).data(), 100, first, error);
  bool ok = first == 10 && error == 0;
  uint16_t second = 9;
  HandleWrite(handle, "z", 1, second, error);
  ok = ok && second == 0 && error == 0;
  std::_Exit(ok ? 0 : 1);
}

// The host's file size limit stands in for a full disk: the write comes
// back short with error 0 rather than killing the run with SIGXFSZ.
TEST(HandleWriteDeathTest, FullDiskGivesAShortCountAndNoError) {
  TestDir dir;
  EXPECT_EXIT(WriteBeyondTheLimit(dir / "piece"), ::testing::ExitedWithCode(0), "");
}

TEST(MakeDir, CreatesOneDirectoryAndRefusesTheRest) {
  TestDir dir;
  dir.Write("file", "x");
  dir.MakeDirectory("Exists");
  struct Case {
    std::string name;
    int16_t expected;
  };
  const Case cases[] = {
      {"NEW", 0},
      {"EXISTS", kAccessDenied},
      {"Exists\\", kAccessDenied},
      {"file", kAccessDenied},
      {"missing\\NEW", kPathNotFound},
      {"file\\NEW", kPathNotFound},
      {"", kPathNotFound},
  };
  InDirectory here(dir.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.name + "'");
    int16_t error = -1;
    MakeDir(c.name, error);
    EXPECT_EQ(error, c.expected);
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "NEW"));
}

TEST(MakeDir, ModeIsLessTheUmask) {
  TestDir dir;
  mode_t saved = umask(027);
  int16_t error = -1;
  MakeDir(dir / "OUT", error);
  umask(saved);
  ASSERT_EQ(error, 0);
  struct stat st;
  ASSERT_EQ(stat((dir / "OUT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
}

// A sparse file a little larger than 5 GiB is measured and placed exactly.
TEST(LargeFile, MeasuredAndPlacedBeyondFourGiB) {
  TestDir dir;
  const int64_t kFiveGiB = int64_t{5} << 30;
  std::string name = dir / "big";
  int fd = open(name.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  bool made = ftruncate(fd, kFiveGiB) == 0 && pwrite(fd, "END", 3, kFiveGiB) == 3;
  close(fd);
  if (!made) GTEST_SKIP() << "the file system refuses a file of 5 GiB";

  int16_t error = -1;
  int handle = HandleOpen(name, kReadOnly, error);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(HandleSeek(handle, Real(), kOriginEnd, error), Real(kFiveGiB + 3));
  EXPECT_EQ(HandleSeek(handle, Real(kFiveGiB + 1), kOriginStart, error), Real(kFiveGiB + 1));
  char bytes[8];
  uint16_t got = 0;
  HandleRead(handle, bytes, sizeof bytes, got, error);
  EXPECT_EQ(std::string(bytes, got), "ND");
  HandleClose(handle, error);
}

// A symbolic link to a file names that file, in any case, and a handle
// opened through it is one of that file.
TEST(NamesOpenFile, SymbolicLinkNamesTheFileItLeadsTo) {
  TestDir dir;
  std::string input = dir.Write("foo.bar", "x");
  ASSERT_EQ(symlink(input.c_str(), (dir / "soft").c_str()), 0);
  int16_t error = -1;
  int handle = HandleOpen(input, kReadOnly, error);
  ASSERT_EQ(error, 0);
  EXPECT_TRUE(NamesOpenFile(dir / "SOFT", handle));
  int other = HandleOpen(dir / "soft", kReadOnly, error);
  ASSERT_EQ(error, 0);
  EXPECT_TRUE(HandlesSameFile(other, handle));
  HandleClose(other, error);
  EXPECT_FALSE(HandlesSameFile(other, handle));  // closed: no file
  HandleClose(handle, error);
}

}  // namespace
}  // namespace vorn
