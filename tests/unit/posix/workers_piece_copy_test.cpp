// A piece's copy that a full disk stopped goes on from where it stopped
// once there is room: the header, the first bytes and the rest of the
// range each written once, none skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/fileio_test_dir.h"
#include "vorn/workers/copy_workers.h"

namespace vorn {
namespace {

using testing::LetterPattern;
using testing::ReadAll;
using testing::TestDir;

struct Row {
  const char* what;
  int64_t start;
  int64_t end;
  std::vector<rlim_t> limits;  // the file size limit for each call; the last call has none
};

// Copies [row.start, row.end) of the input behind a header into a new
// output, one call under each limit in turn, the last without one; exits
// with 0 when every call but the last stopped for space and the output
// holds the header and the range's bytes exactly once.
[[noreturn]] void CopyThroughLimits(const std::string& input, const std::string& output,
                                    const Row& row) {
  const std::string header = "HEADER LINE ONE\r\nHEADER LINE TWO\r\n";
  const std::string data = ReadAll(input);
  int in = open(input.c_str(), O_RDONLY);
  int out = open(output.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  PieceCopy piece;
  piece.handle = out;
  piece.start = row.start;
  piece.end = row.end;
  piece.header = &header;
  piece.head_size = static_cast<std::size_t>(std::min<int64_t>(row.end - row.start, kPageBytes));
  std::copy_n(data.begin() + row.start, piece.head_size, piece.head.begin());
  FileCopier copier(in);
  bool stopped_each_time = true;
  for (rlim_t limit : row.limits) {
    rlimit size_limit{limit, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &size_limit);
    piece.stop = CopyStop::kNone;
    CopyPieceBytes(piece, copier, 0, piece.end, nullptr);
    stopped_each_time = stopped_each_time && piece.stop == CopyStop::kOutOfSpace;
  }
  rlimit none{RLIM_INFINITY, RLIM_INFINITY};
  setrlimit(RLIMIT_FSIZE, &none);
  piece.stop = CopyStop::kNone;
  CopyPieceBytes(piece, copier, 0, piece.end, nullptr);
  close(in);
  close(out);
  const std::string want = header + data.substr(static_cast<std::size_t>(row.start),
                                                static_cast<std::size_t>(row.end - row.start));
  const bool ok = stopped_each_time && piece.stop == CopyStop::kNone &&
                  piece.moved.load() == row.end - row.start &&
                  piece.header_written == static_cast<int64_t>(header.size()) &&
                  ReadAll(output) == want;
  std::_Exit(ok ? 0 : 1);
}

TEST(PieceCopyDeathTest, GoesOnFromWhereAFullDiskStoppedIt) {
  TestDir disk;
  const std::string input = disk.Write("in", LetterPattern(3 << 20));
  const Row rows[] = {
      {"in the header, then in the first page, then in the rest",
       5000,
       5000 + (2 << 20),
       {20, 1000, 300000}},
      {"in the header twice", 4096, 4096 + (1 << 20), {10, 25}},
      {"a piece all in its first bytes, stopped in them", 100, 3100, {20, 1500}},
      {"a piece stopped after its first page", 0, 1 << 20, {4096 + 34, 8192 + 34 + 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EXIT(CopyThroughLimits(input, disk / "out", row), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace vorn
