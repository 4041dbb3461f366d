// The copy layer: the kernel's copy where the files allow it, the
// page-aligned buffer where they do not, the same bytes either way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/unit/fileio_test_dir.h"
#include "vorn/fileio/copy.h"

namespace vorn {
namespace {

using testing::LetterPattern;
using testing::ReadAll;
using testing::TestDir;

// Copies [from, from + count) of the input to the end of a new output that
// holds `lead` first (a piece's header), and returns what the output holds,
// and how the copy stopped.
struct Copied {
  std::string bytes;
  CopyStop stop = CopyStop::kNone;
  bool kernel = false;
};

Copied CopyOut(const std::string& input, const std::string& output, int64_t from, int64_t count,
               const std::string& lead = "") {
  int in = open(input.c_str(), O_RDONLY);
  int out = open(output.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  EXPECT_EQ(write(out, lead.data(), lead.size()), static_cast<ssize_t>(lead.size()));
  FileCopier copier(in);
  Copied c;
  while (count > 0) {
    int16_t error = 0;
    int64_t moved = copier.Copy(from, out, count, c.stop, error);
    if (moved == 0) break;
    from += moved;
    count -= moved;
  }
  c.kernel = copier.KernelCopies();
  close(in);
  close(out);
  c.bytes = ReadAll(output);
  return c;
}

TEST(FileCopier, MovesTheSameBytesWhicheverWayItCopies) {
  TestDir disk;
  std::string data = LetterPattern(3 * (1 << 20) + 123);
  std::string on_disk = disk.Write("in", data);
  struct Row {
    const char* what;
    std::string input;
    bool kernel;
  };
  std::vector<Row> rows = {{"a file on the same file system", on_disk, true}};
  if (std::filesystem::exists("/dev/shm")) {
    std::string pattern = "/dev/shm/vorn-copy-XXXXXX";
    int fd = mkstemp(pattern.data());
    ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    close(fd);
    rows.push_back({"a file on another file system", pattern, false});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (int64_t from : {int64_t{0}, int64_t{4096}, int64_t{4097}, int64_t{1 << 20}}) {
      // The buffer's writes line up with the output past a header of any
      // length: its bytes stay the header's, those after it the input's.
      for (std::size_t lead : {std::size_t{0}, std::size_t{25}, std::size_t{65535}}) {
        SCOPED_TRACE("from " + std::to_string(from) + ", after " + std::to_string(lead));
        const std::string header(lead, '#');
        Copied c = CopyOut(row.input, disk / "out", from, 2 * (1 << 20) + 5, header);
        EXPECT_TRUE(c.bytes ==
                    header + data.substr(static_cast<std::size_t>(from), 2 * (1 << 20) + 5));
        // Across file systems the first refusal turns the copier to its buffer.
        if (!row.kernel) {
          EXPECT_FALSE(c.kernel);
        }
      }
    }
  }
  if (rows.size() > 1) unlink(rows[1].input.c_str());
}

TEST(FileCopier, ReportsTheEndOfTheInput) {
  TestDir disk;
  std::string data = LetterPattern(10000);
  std::string input = disk.Write("in", data);
  Copied c = CopyOut(input, disk / "out", 6000, 8000);
  EXPECT_EQ(c.bytes, data.substr(6000));
  EXPECT_EQ(c.stop, CopyStop::kInputEnded);
  c = CopyOut(input, disk / "out", 20000, 10);
  EXPECT_EQ(c.bytes, "");
  EXPECT_EQ(c.stop, CopyStop::kInputEnded);
}

// The copier reserves the output's blocks before each call; a piece left
// short holds no reserved block past its end, and a whole one no more than
// its bytes need.
TEST(FileCopier, KeepsNoReservedBlocksPastTheEnd) {
  TestDir disk;
  std::string data = LetterPattern(3 * (1 << 20));
  std::string input = disk.Write("in", data);
  struct Row {
    const char* what;
    int64_t from, count;
    std::size_t size;
  };
  const Row rows[] = {
      {"the input ends long before the count", 3 * (1 << 20) - 5000, int64_t{64} << 20, 5000},
      {"the whole count is copied", 12345, 2 * (1 << 20), 2 * (1 << 20)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string out = disk / "out";
    Copied c = CopyOut(input, out, row.from, row.count);
    EXPECT_EQ(c.bytes.size(), row.size);
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_LE(static_cast<std::size_t>(st.st_blocks) * 512, row.size + 65536);
  }
}

// Copies the input from `from` to a new output under a file size limit of
// `limit` bytes; exits with 0 when the copy moved exactly the bytes the
// limit lets in, those of the input, and then said the space ran out.
[[noreturn]] void CopyUpToTheLimit(const std::string& input, const std::string& output,
                                   int64_t from, int64_t limit) {
  rlimit size_limit{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
  setrlimit(RLIMIT_FSIZE, &size_limit);
  int in = open(input.c_str(), O_RDONLY);
  int out = open(output.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  FileCopier copier(in);
  int64_t moved = 0;
  CopyStop stop = CopyStop::kNone;
  for (int calls = 0; calls < 100; ++calls) {
    int16_t error = 0;
    int64_t n = copier.Copy(from + moved, out, int64_t{2} << 20, stop, error);
    if (n == 0) break;
    moved += n;
  }
  close(in);
  close(out);
  std::string data = ReadAll(input);
  bool ok = moved == limit && stop == CopyStop::kOutOfSpace &&
            ReadAll(output) ==
                data.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(limit));
  std::_Exit(ok ? 0 : 1);
}

// A full disk (here the file size limit) in the middle of one of the
// buffer's writes, at the end of one, and in a later buffer; from an offset
// aligned with the output's and from one that is not, which the copy may
// take through the buffer.
TEST(FileCopierDeathTest, StopsAtAFullDiskWithEveryByteBeforeIt) {
  TestDir disk;
  std::string input = disk.Write("in", LetterPattern(3 * (1 << 20)));
  for (int64_t from : {int64_t{0}, int64_t{4097}}) {
    for (int64_t limit : {int64_t{100000}, int64_t{3} << 16, (int64_t{1} << 20) + 5000}) {
      SCOPED_TRACE("from " + std::to_string(from) + ", limit " + std::to_string(limit));
      EXPECT_EXIT(CopyUpToTheLimit(input, disk / "out", from, limit), ::testing::ExitedWithCode(0),
                  "");
    }
  }
}

TEST(FileCopier, UsesItsBufferForAnInputThatIsNoRegularFile) {
  TestDir disk;
  Copied c = CopyOut("/dev/zero", disk / "out", 0, 300000);
  EXPECT_FALSE(c.kernel);
  EXPECT_EQ(c.bytes, std::string(300000, '\0'));
}

TEST(AlignedBuffer, StartsOnAPage) {
  for (std::size_t size : {std::size_t{1}, kPageBytes, FileCopier::kBufferBytes}) {
    AlignedBuffer b(size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data()) % kPageBytes, 0u);
    EXPECT_EQ(b.size(), size);
  }
}

}  // namespace
}  // namespace vorn
