// crlines' Windows streams: bytes reach standard output untranslated,
// standard error keeps CR LF line ends, and a closed pipe is told apart.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "crlines/streams.h"
#include "tests/unit/windows/win_test_dir.h"

namespace crlines {
namespace {

using vorn::testing::ReadAll;
using vorn::testing::WinTestDir;

// Points a standard handle at another stream for the life of the object.
class StandardHandleSwap {
 public:
  // The old handle is fetched in the initialiser list, before the body replaces it. The new handle
  // is only borrowed: the test that opened it closes it.
  StandardHandleSwap(DWORD which, HANDLE handle) : which_(which), saved_(GetStdHandle(which)) {
    SetStdHandle(which_, handle);
  }
  // The tests that close their handle end the swap's block first, so the standard handle does not
  // go on naming a closed one.
  ~StandardHandleSwap() { SetStdHandle(which_, saved_); }
  // A copy would put the saved handle back a second time, perhaps over a later swap.
  StandardHandleSwap(const StandardHandleSwap&) = delete;
  StandardHandleSwap& operator=(const StandardHandleSwap&) = delete;

 private:
  DWORD which_;
  HANDLE saved_;
};

HANDLE CreateFor(const std::string& name) {
  return CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(CrlinesWinStreams, OutputIsBinaryAndErrorIsText) {
  WinTestDir dir;
  // The length is given because the literal holds a zero byte, where a plain C string would end.
  // The 12 bytes include a lone LF, a CR LF, a lone CR and 0x1A, which text mode can treat
  // specially.
  const std::string bytes("a\nb\r\nc\rd\x1a\0e\n", 12);
  HANDLE out = CreateFor(dir / "out.bin");
  HANDLE err = CreateFor(dir / "err.txt");
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  {
    StandardHandleSwap swap_out(STD_OUTPUT_HANDLE, out);
    StandardHandleSwap swap_err(STD_ERROR_HANDLE, err);
    EXPECT_TRUE(StandardOutputIsOpen());
    // Zero means success here; a failure returns the system's error code.
    EXPECT_EQ(WriteOutput(bytes.data(), bytes.size()), 0u);
    WriteError("Couldn't open input x: why\nnext\n");
  }
  CloseHandle(out);
  CloseHandle(err);
  EXPECT_EQ(ReadAll(dir / "out.bin"), bytes);
  // Each LF gains a CR on standard error, while the same LF went to out.bin as it was.
  EXPECT_EQ(ReadAll(dir / "err.txt"), "Couldn't open input x: why\r\nnext\r\n");
}

TEST(CrlinesWinStreams, NoStandardOutputIsNotOpen) {
  StandardHandleSwap swap(STD_OUTPUT_HANDLE, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(StandardOutputIsOpen());
  EXPECT_NE(WriteOutput("x", 1), 0u);
}

TEST(CrlinesWinStreams, ClosedPipeEndsQuietlyOtherFailuresDoNot) {
  HANDLE read_end, write_end;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  // With the reading end closed first, the write below must fail instead of filling the pipe's
  // buffer.
  CloseHandle(read_end);
  HostError error;
  {
    StandardHandleSwap swap(STD_OUTPUT_HANDLE, write_end);
    error = WriteOutput("lost\r", 5);
  }
  CloseHandle(write_end);
  EXPECT_NE(error, 0u);
  EXPECT_TRUE(ReaderGone(error));
  EXPECT_TRUE(ReaderGone(ERROR_NO_DATA));
  EXPECT_TRUE(ReaderGone(ERROR_PIPE_NOT_CONNECTED));
  EXPECT_FALSE(ReaderGone(ERROR_DISK_FULL));
  EXPECT_FALSE(ReaderGone(ERROR_ACCESS_DENIED));
}

TEST(CrlinesWinStreams, SystemTextHasNoLineEnd) {
  // Windows' own message texts normally end in CR LF, which would break a one-line error report.
  for (HostError error : {ERROR_FILE_NOT_FOUND, ERROR_DISK_FULL, ERROR_ACCESS_DENIED}) {
    std::string text = ErrorText(error);
    SCOPED_TRACE(text);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
  }
}

TEST(CrlinesWinStreams, InputsAndTheirFailures) {
  WinTestDir dir;
  std::string name = dir.Write("in.txt", "one\r\ntwo");
  InputHandle input;
  std::string reason;
  ASSERT_TRUE(OpenInput(name.c_str(), &input, &reason));
  char buffer[64];
  // 3 + 2 + 3 bytes: the CR LF is counted and kept. The next read gives 0, the end of the input.
  EXPECT_EQ(ReadBlock(input, buffer, sizeof buffer, &reason), 8);
  EXPECT_EQ(std::string(buffer, 8), "one\r\ntwo");
  EXPECT_EQ(ReadBlock(input, buffer, sizeof buffer, &reason), 0);
  CloseInput(input);
  EXPECT_FALSE(OpenInput((dir / "missing.txt").c_str(), &input, &reason));
  EXPECT_EQ(reason, ErrorText(ERROR_FILE_NOT_FOUND));
  // A directory gets this fixed reason instead of the system's text for the code.
  EXPECT_FALSE(OpenInput(dir.Path().c_str(), &input, &reason));
  EXPECT_EQ(reason, "Is a directory");
}

TEST(CrlinesWinStreams, AnInputThatIsTheOutput) {
  WinTestDir dir;
  std::string name = dir.Write("same.txt", "text\n");
  // OPEN_EXISTING keeps the five bytes, leaving the output's position at 0, before the input's
  // end. Sharing both ways lets OpenInput open the same file beside it.
  HANDLE out = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  std::string other = dir.Write("other.txt", "text\n");
  InputHandle same_in, other_in;
  std::string reason;
  ASSERT_TRUE(OpenInput(name.c_str(), &same_in, &reason));
  ASSERT_TRUE(OpenInput(other.c_str(), &other_in, &reason));
  {
    StandardHandleSwap swap(STD_OUTPUT_HANDLE, out);
    EXPECT_TRUE(IsTheOutput(same_in));
    EXPECT_FALSE(IsTheOutput(other_in));
    // Once the output has passed the input's end, reading it cannot loop.
    LARGE_INTEGER end;
    // "text\n" is 5 bytes long, so this puts the output exactly at the input's end.
    end.QuadPart = 5;
    SetFilePointerEx(out, end, nullptr, FILE_BEGIN);
    EXPECT_FALSE(IsTheOutput(same_in));
  }
  CloseInput(same_in);
  CloseInput(other_in);
  CloseHandle(out);
}

}  // namespace
}  // namespace crlines
