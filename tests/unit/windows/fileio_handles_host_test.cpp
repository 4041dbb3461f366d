// The Win32 file-handle layer: error numbers from the system's codes, the
// handle table, positions, names, the tests that ask what a name is, and
// what only Windows has in a piece's place (devices in any directory,
// pipes); the cases both hosts share are in fileio_handles_test.cpp.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/unit/fileio_replace_check.h"
#include "tests/unit/windows/win_test_dir.h"
#include "vorn/fileio/copy.h"
#include "vorn/fileio/handles.h"
#include "vorn/fileio/host.h"
#include "vorn/fileio/names.h"
#include "vorn/fileio/windows/host_files.h"

namespace vorn {
namespace {

using testing::ReadAll;
using testing::WinTestDir;

// Access codes as HandleOpen takes them. The next number up, 3, is no access at all:
// FailedOpensAndCreates expects kInvalidAccessCode for it.
constexpr int16_t kReadWrite = 2;
constexpr int16_t kWriteOnly = 1;

TEST(WinDosErrorFor, SystemCodesBecomeDosNumbers) {
  struct Case {
    DWORD code;
    // What the caller was doing when the system failed. The same code can give different numbers:
    // ERROR_IO_DEVICE is kWriteFault while writing but kGeneralFailure when neither flag is set.
    bool writing, reading;
    int16_t expected;
  };
  const Case cases[] = {
      {ERROR_SUCCESS, false, false, 0},
      {ERROR_FILE_NOT_FOUND, false, false, kFileNotFound},
      {ERROR_PATH_NOT_FOUND, false, false, kPathNotFound},
      {ERROR_INVALID_NAME, false, false, kPathNotFound},
      {ERROR_FILENAME_EXCED_RANGE, false, false, kPathNotFound},
      {ERROR_INVALID_DRIVE, false, false, kPathNotFound},
      {ERROR_TOO_MANY_OPEN_FILES, false, false, kTooManyOpenFiles},
      {ERROR_ACCESS_DENIED, false, false, kAccessDenied},
      {ERROR_SHARING_VIOLATION, false, false, kAccessDenied},
      {ERROR_LOCK_VIOLATION, false, false, kAccessDenied},
      {ERROR_FILE_EXISTS, false, false, kAccessDenied},
      {ERROR_ALREADY_EXISTS, false, false, kAccessDenied},
      {ERROR_WRITE_PROTECT, false, false, kAccessDenied},
      {ERROR_INVALID_HANDLE, false, false, kInvalidHandle},
      {ERROR_NEGATIVE_SEEK, false, false, kSeekError},
      {ERROR_SEEK, false, false, kSeekError},
      {ERROR_WRITE_FAULT, true, false, kWriteFault},
      {ERROR_IO_DEVICE, true, false, kWriteFault},
      {ERROR_DISK_FULL, true, false, kWriteFault},
      {ERROR_READ_FAULT, false, true, kReadFault},
      {ERROR_CRC, false, true, kReadFault},
      {ERROR_IO_DEVICE, false, false, kGeneralFailure},
      {ERROR_DISK_FULL, false, false, kGeneralFailure},
      {ERROR_NOT_ENOUGH_MEMORY, false, false, kGeneralFailure},
      {ERROR_NOT_SUPPORTED, true, true, kGeneralFailure},
  };
  for (const Case& c : cases) {
    // The trace carries the system's code, since a failed comparison would otherwise show just the
    // two DOS numbers and not which row they came from.
    SCOPED_TRACE(c.code);
    EXPECT_EQ(DosErrorFor(c.code, c.writing, c.reading), c.expected);
  }
  // The DOS number cannot tell a full disk from a failed write, as both become kWriteFault while
  // writing. OutOfSpace therefore has to be asked with the system's code, before that code is
  // translated.
  EXPECT_TRUE(OutOfSpace(ERROR_DISK_FULL));
  EXPECT_TRUE(OutOfSpace(ERROR_HANDLE_DISK_FULL));
  EXPECT_FALSE(OutOfSpace(ERROR_WRITE_FAULT));
}

TEST(WinHandleTable, StandardHandlesAndTheLowestFreeNumber) {
  EXPECT_EQ(SystemHandle(0), GetStdHandle(STD_INPUT_HANDLE));
  EXPECT_EQ(SystemHandle(1), GetStdHandle(STD_OUTPUT_HANDLE));
  EXPECT_EQ(SystemHandle(2), GetStdHandle(STD_ERROR_HANDLE));
  // Numbers outside the table, below it or above it, answer INVALID_HANDLE_VALUE, so a bad number
  // needs no range check by the caller.
  EXPECT_EQ(SystemHandle(-1), INVALID_HANDLE_VALUE);
  EXPECT_EQ(SystemHandle(kMostHandles + 10), INVALID_HANDLE_VALUE);

  WinTestDir dir;
  std::string name = dir.Write("a.txt", "abc");
  // Starting from -1 makes the zero checked after the open a value that the call itself must have
  // written.
  int16_t error = -1;
  int first = HandleOpen(name, kReadOnly, error);
  ASSERT_EQ(error, 0);
  EXPECT_GE(first, kFirstFileHandle);
  // The same file may be open under two numbers at once, which must differ, because each is closed
  // on its own below.
  int second = HandleOpen(name, kReadOnly, error);
  ASSERT_EQ(error, 0);
  EXPECT_NE(second, first);
  HandleClose(first, error);
  EXPECT_EQ(error, 0);
  // The number just given back is the lowest free one again.
  int third = HandleOpen(name, kReadOnly, error);
  EXPECT_EQ(third, first);
  HandleClose(third, error);
  HandleClose(second, error);
  EXPECT_EQ(error, 0);
  // A number already given back is no longer in the table, so closing it again reports an error
  // and does not touch another file.
  HandleClose(second, error);
  EXPECT_EQ(error, kInvalidHandle);
}

TEST(WinHandleTable, FullTableIsTooManyOpenFiles) {
  WinTestDir dir;
  std::string name = dir.Write("a.txt", "abc");
  std::vector<int> open;
  int16_t error = 0;
  // The bound ends the loop even if the table never reports that it is full. In that case the size
  // would equal kMostHandles and the EXPECT_LT below would fail.
  while (open.size() < static_cast<std::size_t>(kMostHandles)) {
    int handle = HandleOpen(name, kReadOnly, error);
    if (error != 0) break;
    open.push_back(handle);
  }
  EXPECT_EQ(error, kTooManyOpenFiles);
  EXPECT_LT(open.size(), static_cast<std::size_t>(kMostHandles));
  int16_t close_error;
  for (int handle : open) HandleClose(handle, close_error);
  // After the closes an open must succeed again, which shows that a full table is a passing state
  // and that closing really frees the numbers.
  int again = HandleOpen(name, kReadOnly, error);
  EXPECT_EQ(error, 0);
  HandleClose(again, close_error);
}

TEST(WinHandles, NotOpenHandleIsInvalid) {
  char buffer[16];
  // The count starts at 99 so that the zero expected after the failed read can only come from the
  // call. A caller that looks at the count before the error then sees that nothing was moved.
  uint16_t moved = 99;
  int16_t error = 0;
  HandleRead(4000, buffer, sizeof buffer, moved, error);
  EXPECT_EQ(error, kInvalidHandle);
  EXPECT_EQ(moved, 0);
  HandleWrite(4000, buffer, sizeof buffer, moved, error);
  EXPECT_EQ(error, kInvalidHandle);
  EXPECT_EQ(moved, 0);
  // A failed seek returns -1, a value no real position can have, besides setting the error.
  Real at = HandleSeek(4000, Real(int16_t{0}), kOriginStart, error);
  EXPECT_EQ(error, kInvalidHandle);
  EXPECT_EQ(at.Value(), -1.0);
}

TEST(WinHandles, FailedOpensAndCreates) {
  WinTestDir dir;
  std::string locked = dir.Write("locked.txt", "keep");
  SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY);
  std::string sub = dir / "sub";
  ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
  struct Case {
    std::string name;
    int16_t access;  // -1: HandleCreate
    int16_t expected;
  };
  // A missing file and a missing directory on the way to it give different numbers. A directory is
  // refused as access denied, whether opened or created. The last name is built with its length,
  // 8, so the null after "bad" stays inside the string; it must be refused and not cut to "bad".
  const Case cases[] = {
      {dir / "missing.txt", kReadOnly, kFileNotFound},
      {dir / "nodir\\missing.txt", kReadOnly, kPathNotFound},
      {dir / "nodir\\new.txt", -1, kPathNotFound},
      {sub, kReadOnly, kAccessDenied},
      {sub, -1, kAccessDenied},
      {locked, kWriteOnly, kAccessDenied},
      {locked, kReadWrite, kAccessDenied},
      {locked, -1, kAccessDenied},
      {dir / "a.txt", 3, kInvalidAccessCode},
      {std::string("bad\0name", 8), kReadOnly, kPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " access " + std::to_string(c.access));
    int16_t error = 0;
    int handle =
        c.access < 0 ? HandleCreate(c.name, 0, error) : HandleOpen(c.name, c.access, error);
    EXPECT_EQ(error, c.expected);
    // A failed call returns 0, which is also the number of standard input. Callers must therefore
    // decide by the error and never by the returned number.
    EXPECT_EQ(handle, 0);
  }
  // Creating empties an existing file, so the refused create must have failed before any of the
  // contents were lost.
  EXPECT_EQ(ReadAll(locked), "keep");
}

// A file another program holds without sharing is refused access, as DOS
// refuses a file locked by SHARE.
TEST(WinHandles, FileHeldWithoutSharingIsAccessDenied) {
  WinTestDir dir;
  std::string name = dir.Write("held.txt", "x");
  // The third argument, a share mode of 0, makes the system refuse any further open with
  // ERROR_SHARING_VIOLATION, which DosErrorFor turns into kAccessDenied.
  HANDLE held = CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  int16_t error = 0;
  EXPECT_EQ(HandleOpen(name, kReadOnly, error), 0);
  EXPECT_EQ(error, kAccessDenied);
  EXPECT_EQ(HandleCreate(name, 0, error), 0);
  EXPECT_EQ(error, kAccessDenied);
  // The exclusive handle has to go before the contents are read back, or that read would be
  // refused in the same way.
  CloseHandle(held);
  EXPECT_EQ(ReadAll(name), "x");
}

// Every kind of entry that can be in a piece's place.
class WinPiecePlaceTest : public ::testing::Test {
 protected:
  // Lays out an ordinary file, a read-only file and a directory. The tests try to create or
  // replace names beside them and then call ExpectUnchanged to see that none was touched.
  void SetUp() override {
    dir.Write("file.txt", "kept");
    locked = dir.Write("locked.txt", "kept");
    SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(CreateDirectoryA((dir / "sub").c_str(), nullptr));
  }

  void ExpectUnchanged() {
    EXPECT_EQ(ReadAll(dir / "file.txt"), "kept");
    EXPECT_EQ(ReadAll(locked), "kept");
    DWORD attributes = GetFileAttributesA((dir / "sub").c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it must be ruled
    // out first; otherwise a directory that had vanished would pass.
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
  }

  WinTestDir dir;
  std::string locked;
};

TEST_F(WinPiecePlaceTest, CreateNewLeavesEveryExistingNameAlone) {
  struct Case {
    std::string name;
    int16_t expected;
  };
  const Case cases[] = {
      {dir / "FILE.TXT", kFileExists},  // the system finds names whatever their case
      {dir / "NUL", kFileExists},       // a device is there in every directory
  };
  for (const Case& c : cases) testing::ExpectCreateNewRefused(c.name, c.expected);
  ExpectUnchanged();
}

// The null device is taken in any directory; a device other than the null
// device and a pipe are refused.
TEST_F(WinPiecePlaceTest, OpenToReplaceTakesFilesAndTheNullDeviceOnly) {
  // The process number in the name keeps two runs of the tests on one machine from claiming the
  // same pipe.
  std::string pipe_name = "\\\\.\\pipe\\vorn-replace-" + std::to_string(GetCurrentProcessId());
  HANDLE pipe = CreateNamedPipeA(pipe_name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 4096,
                                 4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  struct Case {
    std::string name;
    int16_t expected;
    std::string contents;  // what the handle reads at first
  };
  const Case cases[] = {
      {dir / "NUL", 0, ""},
      {"CON", kAccessDenied, ""},
      {"COM1", kAccessDenied, ""},
      {pipe_name, kAccessDenied, ""},
  };
  for (const Case& c : cases) {
    testing::ExpectOpenToReplace(c.name, c.expected, c.contents);
  }
  // The pipe exists only while this handle is open, so it is closed after the loop; closed
  // earlier, its name would be refused for being missing and not for being a pipe.
  CloseHandle(pipe);
  ExpectUnchanged();
}

TEST(WinHandles, CreateEmptiesAndPositionsAreExact) {
  WinTestDir dir;
  std::string name = dir.Write("big.bin", "old contents");
  int16_t error = -1;
  int out = HandleCreate(name, 0, error);
  ASSERT_EQ(error, 0);
  std::string bytes(100000, '\0');
  // The pattern repeats every 251 bytes, which does not divide 65536, so a position cut to 16 bits
  // shows up as wrong bytes. At 65536 the byte is 175, while at 0 it is 0.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  int16_t put_error = 0;
  // HandleRead counts in 16 bits and so moves at most 65535 bytes a call; HandleWriteAll takes the
  // 100000 bytes in one call and returns how many were written.
  EXPECT_EQ(HandleWriteAll(out, bytes.data(), bytes.size(), put_error), bytes.size());
  EXPECT_EQ(put_error, 0);
  // Seeking by nothing from the end returns the end's position, which is the file's size.
  EXPECT_EQ(HandleSeek(out, Real(int16_t{0}), kOriginEnd, error).Value(), 100000.0);
  // The first two positions lie on either side of the 16-bit limit. The third leaves 1000 bytes,
  // fewer than the buffer, so the read there must be short.
  for (int32_t at : {65535, 65536, 99000}) {
    SCOPED_TRACE(at);
    EXPECT_EQ(HandleSeek(out, Real(at), kOriginStart, error).Value(), at);
    char got[4096];
    uint16_t n = 0;
    HandleRead(out, got, sizeof got, n, error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(n, at == 99000 ? 1000 : 4096);
    EXPECT_EQ(std::string(got, n), bytes.substr(static_cast<std::size_t>(at), n));
    if (at == 99000) {
      // Reading at the end of the file is no error: it moves nothing and leaves the error at 0, so
      // a caller sees the end by the count.
      HandleRead(out, got, sizeof got, n, error);
      EXPECT_EQ(n, 0);
      EXPECT_EQ(error, 0);
    }
  }
  // A place before the start and an unknown origin are told apart: the first is kSeekError, the
  // second kInvalidFunction.
  EXPECT_EQ(HandleSeek(out, Real(int16_t{-1}), kOriginStart, error).Value(), -1.0);
  EXPECT_EQ(error, kSeekError);
  HandleSeek(out, Real(int16_t{0}), 3, error);
  EXPECT_EQ(error, kInvalidFunction);
  HandleClose(out, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ReadAll(name), bytes);
}

TEST(WinHandles, PositionsBeyondFourGiB) {
  WinTestDir dir;
  int16_t error = -1;
  int out = HandleCreate(dir / "sparse.bin", 0, error);
  ASSERT_EQ(error, 0);
  // The position is 5368709123, above the 4294967296 that 32 bits can count. Cut to its low half
  // it would come back as 1073741827. A double holds either number exactly, so the comparison
  // needs no tolerance.
  const int64_t beyond = (int64_t{5} << 30) + 3;
  // Nothing is written at this position, so the test does not need five gigabytes of disk.
  EXPECT_EQ(HandleSeek(out, Real(beyond), kOriginStart, error).Value(),
            static_cast<double>(beyond));
  EXPECT_EQ(error, 0);
  HandleClose(out, error);
}

TEST(WinHandles, PipeHasNoPositions) {
  HANDLE read_end, write_end;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  // NumberHandle enters a handle the system has already made into the table. From here the read
  // end is used and given up by its number, so there is no CloseHandle for it.
  int handle = NumberHandle(read_end);
  int16_t error = 0;
  EXPECT_EQ(HandleSeek(handle, Real(int16_t{0}), kOriginStart, error).Value(), -1.0);
  EXPECT_EQ(error, kSeekError);
  // The end of a pipe whose writer has gone reads as the end of the input.
  DWORD put;
  WriteFile(write_end, "xy", 2, &put, nullptr);
  // The writer goes before the first read. With it still open, the second read would wait for more
  // bytes instead of finding the end.
  CloseHandle(write_end);
  char got[8];
  uint16_t n = 0;
  HandleRead(handle, got, sizeof got, n, error);
  EXPECT_EQ(std::string(got, n), "xy");
  // The system reports a broken pipe here, which the layer turns into a plain end of input: no
  // bytes and no error.
  HandleRead(handle, got, sizeof got, n, error);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(error, 0);
  HandleClose(handle, error);
}

TEST(WinMakeDir, ExistingAndMissingParent) {
  WinTestDir dir;
  int16_t error = -1;
  MakeDir(dir / "new", error);
  EXPECT_EQ(error, 0);
  // DOS has no separate number here for a directory that exists: the system's ERROR_ALREADY_EXISTS
  // becomes kAccessDenied, whatever the case of the name, and a file of that name gives the same
  // answer.
  MakeDir(dir / "new", error);
  EXPECT_EQ(error, kAccessDenied);
  MakeDir(dir / "NEW", error);
  EXPECT_EQ(error, kAccessDenied);
  MakeDir(dir / "none\\new", error);
  EXPECT_EQ(error, kPathNotFound);
  dir.Write("file", "");
  MakeDir(dir / "file", error);
  EXPECT_EQ(error, kAccessDenied);
}

TEST(WinNames, CaseAndBothSeparatorsReachTheSameFile) {
  WinTestDir dir;
  dir.Write("Mixed.Txt", "hello");
  std::string forward = dir.Path();
  for (char& c : forward)
    if (c == '\\') c = '/';
  // The first two names differ from the stored one in case. The other two have the directory
  // written with slashes, and the last joins the file to it with a backslash.
  for (const std::string& name :
       {dir / "MIXED.TXT", dir / "mixed.txt", forward + "/Mixed.Txt", forward + "\\MIXED.txt"}) {
    SCOPED_TRACE(name);
    int16_t error = -1;
    int handle = HandleOpen(name, kReadOnly, error);
    ASSERT_EQ(error, 0);
    char got[8];
    uint16_t n = 0;
    HandleRead(handle, got, sizeof got, n, error);
    EXPECT_EQ(std::string(got, n), "hello");
    HandleClose(handle, error);
  }
}

// The user's spelling of a directory is kept, separators and all; the
// names the program makes keep the program's spelling.
TEST(WinNames, TypedSpellingComesFirst) {
  // The typed names outlast a test, being kept by the process. They are cleared before so that
  // earlier ones cannot match, and after so that none reach a later test.
  ForgetTypedNames();
  EXPECT_EQ(ResolveName("OUT\\FOO.1"), "OUT\\FOO.1");
  NoteTypedName("out\\");
  // The typed directory is matched whatever its case and replaces the start of the name; FOO.1
  // keeps the program's spelling.
  EXPECT_EQ(ResolveName("OUT\\FOO.1"), "out\\FOO.1");
  // The separator typed at the end of "out\\" is not part of the match, so the program's own slash
  // stays.
  EXPECT_EQ(ResolveName("OUT/FOO.1"), "out/FOO.1");
  // OUTER begins with the letters of OUT but is another directory. A typed name must match up to a
  // separator and not merely as a run of letters.
  EXPECT_EQ(ResolveName("OUTER\\FOO.1"), "OUTER\\FOO.1");
  NoteTypedName("d:\\Big/Logs");
  // Slash and backslash count as equal when matching, yet the result takes the typed ones: the
  // part typed comes back as "d:\\Big/Logs", and the rest follows unchanged.
  EXPECT_EQ(ResolveName("D:\\BIG\\LOGS\\APP.2"), "d:\\Big/Logs\\APP.2");
  ForgetTypedNames();
  EXPECT_EQ(ResolveName("OUT\\FOO.1"), "OUT\\FOO.1");
}

TEST(WinNames, DirectoryIsMadeAsTyped) {
  WinTestDir dir;
  ForgetTypedNames();
  std::string typed = dir / "out";
  NoteTypedName(typed);
  // The program hands on the name upper-cased, as its reader spells it.
  std::string upper = typed;
  // Only the letters a to z are changed, so "out" becomes "OUT" and other bytes of the path stay
  // as they are.
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  int16_t error = -1;
  // MakeDir is given the upper-cased name and has to find the typed spelling itself; the test does
  // not call ResolveName for it.
  MakeDir(upper, error);
  ASSERT_EQ(error, 0);
  // The search ignores case, so the upper-cased name finds the directory, while cFileName holds
  // the name as it is stored on disk. That is the one place where the spelling can be seen.
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(upper.c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(found.cFileName, "out");
  FindClose(search);
  ForgetTypedNames();
}

// Removes a file or directory by any name the layer takes, deepest first.
void RemoveLong(const std::vector<std::string>& names) {
  // The names are listed parents first, so walking backwards empties a directory before it is
  // removed; the system refuses to remove one that still has entries.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    std::wstring path;
    if (!WideName(*it, path)) continue;
    // DeleteFileW fails on a directory, so the kind of entry need not be asked first: what is not
    // deleted as a file is tried as a directory.
    if (!DeleteFileW(path.c_str())) RemoveDirectoryW(path.c_str());
  }
}

TEST(WinNames, LongNamesAreNotCut) {
  WinTestDir dir;
  std::string name = dir.Path();
  std::vector<std::string> made;
  // Each pass adds a separator and 40 letters, 41 characters, until the path has at least 300,
  // past the classic limit of 260. From a 60-character start that takes six directories and ends
  // at 306. The letter changes with the depth, so no two levels share a name.
  for (int i = 0; name.size() < 300; ++i) {
    name.append(1, '\\').append(40, static_cast<char>('a' + i));
    int16_t error = -1;
    MakeDir(name, error);
    ASSERT_EQ(error, 0) << name;
    made.push_back(name);
  }
  name.append(1, '\\').append(30, 'z').append(".txt");
  int16_t error = -1;
  int out = HandleCreate(name, 0, error);
  ASSERT_EQ(error, 0);
  uint16_t n = 0;
  HandleWrite(out, "long", 4, n, error);
  HandleClose(out, error);
  int in = HandleOpen(name, kReadOnly, error);
  ASSERT_EQ(error, 0);
  char got[8];
  HandleRead(in, got, sizeof got, n, error);
  EXPECT_EQ(std::string(got, n), "long");
  HandleClose(in, error);
  EXPECT_TRUE(HostNamesUsableFile(name));
  EXPECT_TRUE(ExistsAsTyped(name));
  // The file goes last in the list, so RemoveLong deletes it before the directories that hold it.
  made.push_back(name);
  RemoveLong(made);
}

// The name an ending removes a piece by, made without the heap, is the
// one the file layer opens it by: plain, made long, or long already.
TEST(WinNames, NameMadeWithoutTheHeapIsTheLayersName) {
  WinTestDir dir;
  std::string deep = dir.Path();
  while (deep.size() < 300) deep.append("\\").append(40, 'd');
  // The cases are an empty name, a relative one, a full short one, one too long without the
  // long-path prefix and one that has the prefix already. The last is 259 characters as spelt, but
  // its \"..\" step cancels the long part and leaves FOO.5, so its length before and after
  // resolving differ greatly.
  const std::string cases[] = {
      "",
      "FOO.1",
      dir / "FOO.12",
      deep + "\\FOO.3",
      "\\\\?\\" + deep + "\\FOO.4",
      std::string(250, 'x') + "\\..\\FOO.5",
  };
  // A static buffer needs neither the heap nor room on the stack. It is reused from case to case,
  // so a shorter name must be ended properly or the tail of an earlier one would show in the
  // comparison.
  static wchar_t now[kLongestWideName];
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    std::wstring expected;
    ASSERT_TRUE(WideName(name, expected));
    ASSERT_TRUE(WideNameNow(name.c_str(), now));
    EXPECT_EQ(std::wstring(now), expected);
  }
}

// FileExists asks the host whether the name opens for reading and writing.
TEST(WinFileExists, WritableFilesOnly) {
  WinTestDir dir;
  std::string writable = dir.Write("ok.txt", "x");
  std::string locked = dir.Write("locked.txt", "x");
  SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY);
  std::string sub = dir / "sub";
  CreateDirectoryA(sub.c_str(), nullptr);
  EXPECT_TRUE(HostNamesUsableFile(writable));
  EXPECT_TRUE(HostNamesUsableFile(dir / "OK.TXT"));
  EXPECT_FALSE(HostNamesUsableFile(locked));
  // A directory exists but cannot be opened as a file, so the answer is no, just as for a missing
  // name.
  EXPECT_FALSE(HostNamesUsableFile(sub));
  EXPECT_FALSE(HostNamesUsableFile(dir / "missing.txt"));
  EXPECT_EQ(ReadAll(locked), "x");
}

// A symbolic link's entry is there, whether or not what it names is: a
// piece must not be written through it unasked.
TEST(WinFileExists, SymbolicLinksCountAsExisting) {
  WinTestDir dir;
  std::string target = dir.Write("target.txt", "x");
  std::string link = dir / "link.txt";
  std::string dangling = dir / "dangling.txt";
  // Some hosts report success and make no link.
  CreateSymbolicLinkA(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  // The target gone.txt is never made, so this link names nothing.
  CreateSymbolicLinkA(dangling.c_str(), (dir / "gone.txt").c_str(),
                      SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  // The attributes asked for are those of the link's own entry, so this tells whether a link was
  // made even where the call reported success.
  if (GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "symbolic links cannot be made here";
  EXPECT_TRUE(HostNamesUsableFile(link));
  EXPECT_TRUE(HostNamesUsableFile(dangling));
}

TEST(WinCopy, ReadAtLeavesThePositionAndTheCopierUsesItsBuffer) {
  WinTestDir dir;
  std::string bytes(3 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 % 253);
  std::string name = dir.Write("in.bin", bytes);
  int16_t error = -1;
  int in = HandleOpen(name, kReadOnly, error);
  ASSERT_EQ(error, 0);
  // The position is parked at an odd place, so that a read at an offset that moved it, or put it
  // back at 0, would be noticed below.
  HandleSeek(in, Real(int32_t{12345}), kOriginStart, error);
  char got[100];
  EXPECT_EQ(HandleReadAt(in, 70000, got, sizeof got, error), sizeof got);
  EXPECT_EQ(std::string(got, sizeof got), bytes.substr(70000, sizeof got));
  EXPECT_EQ(HandleSeek(in, Real(int16_t{0}), kOriginCurrent, error).Value(), 12345.0);
  // Reads at offsets are cut at the end of the file: 10 bytes before it give 10, and starting 10
  // bytes past it gives 0 with no error.
  EXPECT_EQ(HandleReadAt(in, static_cast<int64_t>(bytes.size()) - 10, got, sizeof got, error), 10u);
  EXPECT_EQ(HandleReadAt(in, static_cast<int64_t>(bytes.size()) + 10, got, sizeof got, error), 0u);
  EXPECT_EQ(error, 0);

  int out = HandleCreate(dir / "out.bin", 0, error);
  ASSERT_EQ(error, 0);
  FileCopier copier(in);
  // No copying is left to the system here, so the bytes pass through the copier's own buffer.
  EXPECT_FALSE(copier.KernelCopies());
  int64_t offset = 5;
  CopyStop stop = CopyStop::kNone;
  for (;;) {
    // Copy may move less than the gigabyte asked for, so the caller advances the offset by what
    // was moved and asks again. A return of 0 ends the loop, and stop then tells whether the input
    // ended or something failed.
    int64_t moved = copier.Copy(offset, out, int64_t{1} << 30, stop, error);
    if (moved == 0) break;
    offset += moved;
  }
  EXPECT_EQ(stop, CopyStop::kInputEnded);
  HandleClose(out, error);
  HandleClose(in, error);
  // The copy began at offset 5, so the output must be the input without its first five bytes.
  EXPECT_EQ(ReadAll(dir / "out.bin"), bytes.substr(5));
}

// Eight threads read one number at offsets at once, by HandleReadAt and
// by copiers of their own, each into its own piece, as the copy threads
// and the planner do: each gets its own bytes, and the number's file
// position stays where it was.
TEST(WinCopy, ThreadsReadOneHandleAtOnceEachItsOwnBytes) {
  EXPECT_TRUE(ReadsAtOffsetsAtOnce());
  WinTestDir dir;
  std::string bytes(5 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 % 251);
  std::string name = dir.Write("in.bin", bytes);
  int16_t error = -1;
  int in = HandleOpen(name, kReadOnly, error);
  ASSERT_EQ(error, 0);
  HandleSeek(in, Real(int32_t{12345}), kOriginStart, error);
  const int64_t size = static_cast<int64_t>(bytes.size());
  constexpr int kThreads = 8;
  // Each thread writes only to its own string, so no lock is needed; the strings are checked after
  // the threads have been joined.
  std::vector<std::string> wrong(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::string got(300000, '\0');
      for (int k = 0; k < 60; ++k) {
        // The offsets jump about the file and can pass its end by up to 999 bytes. For k = 1 and t
        // = 0 the product 32459981 leaves 996701 after the division by 5243880.
        const int64_t offset = (int64_t{k} * 7919 * 4099 + t * 104729) % (size + 1000);
        const std::size_t want = 1 + static_cast<std::size_t>(k * 4801 + t) % got.size();
        int16_t read_error = -1;
        std::size_t n = HandleReadAt(in, offset, got.data(), want, read_error);
        // Asking substr for an offset past the end would throw, so those reads expect an empty
        // string. Near the end substr cuts the length just as the read should.
        std::string expected = offset < size ? bytes.substr(offset, want) : "";
        if (read_error != 0 || got.compare(0, n, expected) != 0 || n != expected.size()) {
          wrong[t] += "read " + std::to_string(want) + " at " + std::to_string(offset) + "; ";
        }
      }
      // A piece of its own, copied from an offset of its own to the end.
      int16_t copy_error = 0;
      int out = HandleCreate(dir / ("out" + std::to_string(t)), 0, copy_error);
      FileCopier copier(in);
      CopyStop stop = CopyStop::kNone;
      // The starts are 333333 bytes apart. The last thread begins at 2333331, still well inside
      // the 5242880 bytes, so every thread has something to copy.
      for (int64_t at = t * 333333;;) {
        int64_t moved = copier.Copy(at, out, int64_t{1} << 30, stop, copy_error);
        if (moved == 0) break;
        at += moved;
      }
      if (stop != CopyStop::kInputEnded) wrong[t] += "the copy stopped early; ";
      HandleClose(out, copy_error);
    });
  }
  // The threads refer to this function's variables and read through the one number, so they must
  // finish before the results are checked and the number is closed.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(wrong[t], "") << "thread " << t;
    EXPECT_EQ(ReadAll(dir / ("out" + std::to_string(t))), bytes.substr(t * 333333)) << t;
  }
  EXPECT_EQ(HandleSeek(in, Real(int16_t{0}), kOriginCurrent, error).Value(), 12345.0);
  HandleClose(in, error);
  EXPECT_EQ(error, 0);
}

// A read at an offset that finds the number's position held by another
// thread reads through the number's overlapped handle, made then and closed
// with the number; a number open only for writing gets none, and reads
// nothing, as through its own handle.
TEST(WinCopy, ReadWhileThePositionIsHeldGoesThroughAnOverlappedHandle) {
  WinTestDir dir;
  std::string bytes(100000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 253);
  std::string name = dir.Write("in.bin", bytes);
  int16_t error = -1;
  int in = HandleOpen(name, kReadOnly, error);
  ASSERT_EQ(error, 0);
  HandleSeek(in, Real(int16_t{77}), kOriginStart, error);
  // With false the call only looks for an overlapped handle and makes none, so asking here does
  // not disturb what the later checks see.
  EXPECT_EQ(OverlappedReader(in, false), INVALID_HANDLE_VALUE);
  char got[1000];
  // Alone, the read goes through the number's own handle.
  EXPECT_EQ(HandleReadAt(in, 500, got, sizeof got, error), sizeof got);
  EXPECT_EQ(OverlappedReader(in, false), INVALID_HANDLE_VALUE);
  // The test holds the position itself, so the busy case comes up every time and does not depend
  // on two threads meeting. A second hold returns false at once and does not wait.
  ASSERT_TRUE(HoldPosition(in));
  EXPECT_FALSE(HoldPosition(in));
  // The file has 100000 bytes, so 500 remain from 99500. The overlapped handle must report a short
  // read, and at 100000 an empty one, as the number's own handle does: a count and no error.
  EXPECT_EQ(HandleReadAt(in, 99500, got, sizeof got, error), 500u);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(std::string(got, 500), bytes.substr(99500));
  EXPECT_EQ(HandleReadAt(in, 100000, got, sizeof got, error), 0u);
  EXPECT_EQ(error, 0);
  EXPECT_NE(OverlappedReader(in, false), INVALID_HANDLE_VALUE);
  ReleasePosition(in);
  // The position is still 77, although reads were made by both ways.
  EXPECT_EQ(HandleSeek(in, Real(int16_t{0}), kOriginCurrent, error).Value(), 77.0);
  HandleClose(in, error);
  EXPECT_EQ(error, 0);
  // The number given again has no overlapped handle of the file before.
  std::string other = dir.Write("other.bin", "other bytes");
  int again = HandleOpen(other, kReadOnly, error);
  // The checks that follow mean something only if the lowest free number is the one just closed,
  // so the test stops here if it is not.
  ASSERT_EQ(again, in);
  EXPECT_EQ(OverlappedReader(again, false), INVALID_HANDLE_VALUE);
  // Of the 11 bytes in \"other bytes\", 5 remain from offset 6. Bytes of in.bin here would mean
  // that the earlier file was still being read.
  EXPECT_EQ(HandleReadAt(again, 6, got, sizeof got, error), 5u);
  EXPECT_EQ(std::string(got, 5), "bytes");
  HandleClose(again, error);

  int writer = HandleOpen(name, kWriteOnly, error);
  ASSERT_EQ(error, 0);
  // Even when asked with true, a number opened for writing alone gets no overlapped handle, so it
  // cannot become a way to read.
  EXPECT_EQ(OverlappedReader(writer, true), INVALID_HANDLE_VALUE);
  EXPECT_EQ(HandleReadAt(writer, 0, got, sizeof got, error), 0u);
  EXPECT_EQ(error, kAccessDenied);
  HandleClose(writer, error);
}

// Threads that number handles and take the numbers out at once, as the
// hashing threads do while the run's thread creates pieces, each get
// numbers of their own. The handles are tokens that never reach the system.
TEST(WinHandleTable, ThreadsNumberHandlesAtOnceEachItsOwn) {
  constexpr int kThreads = 8;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // The tokens run from 0x7000 to 0x7038 in steps of 8, one for each thread, so a number that
      // leads to another thread's token is noticed.
      HANDLE mine = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7000 + 8 * t));
      // A thread gives its number back before taking the next, so at most eight of these are in
      // use at once, and the threads keep competing for the same lowest free numbers.
      for (int k = 0; k < 20000; ++k) {
        int number = NumberHandle(mine);
        if (number < kFirstFileHandle || SystemHandle(number) != mine) ++wrong[t];
        // ForgetHandle takes the number out of the table and returns what it held without closing
        // it. HandleClose would not do here, since the tokens are not real handles.
        if (number >= 0 && ForgetHandle(number) != mine) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST(WinCopy, BufferIsPageAligned) {
  AlignedBuffer buffer(FileCopier::kBufferBytes);
  // The address of the first byte is what must be a multiple of the page size; the size of the
  // buffer says nothing about it.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data()) % kPageBytes, 0u);
}

}  // namespace
}  // namespace vorn
