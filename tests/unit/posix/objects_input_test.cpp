// Objects as the POSIX file layer sees them, without a store: the host path
// of an object's name in every resolver, the handles of objects told from
// descriptors, and the read-ahead windows of an object read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/unit/fileio_test_dir.h"
#include "vorn/fileio/copy.h"
#include "vorn/fileio/handles.h"
#include "vorn/fileio/host.h"
#include "vorn/fileio/names.h"
#include "vorn/fileio/posix/host_files.h"
#include "vorn/fileio/stream_input.h"
#include "vorn/manifest/recorder.h"
#include "vorn/objects/object_files.h"
#include "vorn/objects/read_windows.h"

namespace vorn {
namespace {

using testing::InDirectory;
using testing::TestDir;

class ObjectNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ForgetTypedNames();
    // Entries that a name of an object would fold onto were it a path:
    // "S3:" matches "s3:", "BKT" matches "bkt", "P" matches "p".
    dir.MakeDirectory("s3:/bkt/p");
    dir.Write("s3:/bkt/p/big.1", "x");
  }
  void TearDown() override { ForgetTypedNames(); }
  TestDir dir;
};

// Every resolver gives an object's name as spelled, the typed part as typed
// and every "\" made "/", never matched against the directories there.
TEST_F(ObjectNamesTest, EveryResolverGivesTheTypedSpelling) {
  InDirectory here(dir.Path());
  NoteTypedName("s3://bkt/p/");
  struct Case {
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      // The pieces' place as the command line upper-cased it.
      {"S3://BKT/P\\BIG.1", "s3://bkt/p/BIG.1"},
      {"S3://BKT/P/BIG.1", "s3://bkt/p/BIG.1"},
      {"S3://BKT/P\\", "s3://bkt/p/"},
      // Not typed: as the program spells it, the case kept.
      {"S3://BKT/Q\\Key.Txt", "S3://BKT/Q/Key.Txt"},
      {"s3://other/a\\b", "s3://other/a/b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveName(c.name), c.path) << c.name;
    EXPECT_EQ(ResolveNameUncached(c.name), c.path) << c.name;
    EXPECT_EQ(ResolveMadeName(c.name), c.path) << c.name;
    std::string path;
    ASSERT_TRUE(HostPath(c.name, path)) << c.name;
    EXPECT_EQ(path, c.path) << c.name;
    ASSERT_TRUE(HostMadePath(c.name, path)) << c.name;
    EXPECT_EQ(path, c.path) << c.name;
  }
  // The manifest's path of a piece is the object the piece was put in.
  EXPECT_EQ(MadeNamePath("S3://BKT/P\\", "BIG.1"), "s3://bkt/p/BIG.1");
  EXPECT_EQ(MadeNamePath("S3://BKT/P", "BIG.1"), "s3://bkt/p/BIG.1");
  // A file's name beside them is still matched: "S3:" is no object's name.
  EXPECT_EQ(ResolveName("S3:/BKT/P/BIG.1"), "s3:/bkt/p/big.1");
}

TEST_F(ObjectNamesTest, AnObjectsNameIsNoExistingFile) {
  InDirectory here(dir.Path());
  // "s3://bkt" exists as a path here ("s3:" then "bkt"); as a name it is
  // an object's.
  ASSERT_TRUE(std::filesystem::is_directory("s3://bkt"));
  EXPECT_FALSE(ExistsAsTyped("s3://bkt"));
  EXPECT_FALSE(ExistsAsTyped("s3://bkt/p/big.1"));
  FileIdentity identity;
  EXPECT_FALSE(IdentifyFile("s3://bkt/p/big.1", identity));
  EXPECT_TRUE(ExistsAsTyped("s3:/bkt/p/big.1"));
}

// What the layer decides itself, before any request: a prefix needs no
// making, an object is never opened to be written, a name not well formed
// is a missing path.
TEST_F(ObjectNamesTest, CallsAnsweredWithoutTheStore) {
  InDirectory here(dir.Path());
  struct Case {
    const char* name;
    int16_t access;
    int16_t error;
  };
  const Case opens[] = {
      {"s3://bkt/p/big.1", int16_t{1}, kAccessDenied},
      {"s3://bkt/p/big.1", int16_t{2}, kAccessDenied},
      {"S3://bkt/p/big.1", 7, kInvalidAccessCode},
      {"s3://Bad_Bucket/key", kReadOnly, kPathNotFound},
      {"s3://", kReadOnly, kPathNotFound},
  };
  for (const Case& c : opens) {
    int16_t error = 0;
    EXPECT_EQ(HandleOpen(c.name, c.access, error), 0) << c.name;
    EXPECT_EQ(error, c.error) << c.name << " access " << c.access;
  }
  int16_t error = 0;
  EXPECT_EQ(HandleCreateNew("s3://Bad_Bucket/key", 0, error), 0);
  EXPECT_EQ(error, kPathNotFound);
  EXPECT_EQ(HandleCreate("s3://", 0, error), 0);
  EXPECT_EQ(error, kPathNotFound);

  // A prefix is there once a key has it: nothing is made, on the disk least.
  error = -1;
  MakeDir("s3://bkt/new/", error);
  EXPECT_EQ(error, 0);
  MakeDir("S3://bkt/NEW2", error);
  EXPECT_EQ(error, 0);
  EXPECT_FALSE(std::filesystem::exists("s3:/bkt/new"));
  EXPECT_FALSE(std::filesystem::exists("S3:/bkt/NEW2"));
  MakeDir("s3://Bad_Bucket/p/", error);
  EXPECT_EQ(error, kPathNotFound);
}

TEST(ObjectHandles, ToldApartFromDescriptors) {
  TestDir dir;
  std::string file = dir.Write("f.txt", "some bytes");
  int16_t error = 0;
  int fd = HandleOpen(file, kReadOnly, error);
  ASSERT_EQ(error, 0);
  ASSERT_FALSE(objects::IsObjectHandle(fd));
  const int input = objects::kFirstInputHandle;
  const int output = objects::kFirstOutputHandle;

  for (int handle : {input, output, input + 17}) {
    EXPECT_TRUE(objects::IsObjectHandle(handle));
    FileIdentity identity;
    EXPECT_FALSE(IdentifyHandle(handle, identity)) << handle;
    EXPECT_FALSE(HandleIsStream(handle)) << handle;
    EXPECT_EQ(OutputWriteOffset(handle), 0u) << handle;
    // An object and a descriptor are never one file, whichever is asked.
    EXPECT_FALSE(HandlesSameFile(handle, fd)) << handle;
    EXPECT_FALSE(HandlesSameFile(fd, handle)) << handle;
    EXPECT_FALSE(NamesOpenFile(file, handle)) << handle;
    // An object is written only at its end.
    EXPECT_EQ(HandleWriteAt(handle, 0, "x", 1, error), 0u);
    EXPECT_EQ(error, kAccessDenied);
  }
  EXPECT_FALSE(NamesOpenFile("s3://bkt/f.txt", fd));
  EXPECT_FALSE(objects::IsObjectHandle(objects::kFirstInputHandle - 1));
  EXPECT_FALSE(objects::IsInputObject(output));
  EXPECT_FALSE(objects::IsOutputObject(input));

  // A handle of an input never opened is no handle at all.
  char byte = 0;
  const int unopened = input + objects::kHandlesPerKind - 1;
  EXPECT_EQ(HandleReadAt(unopened, 0, &byte, 1, error), 0u);
  EXPECT_EQ(error, kInvalidHandle);
  uint16_t got = 1;
  HandleRead(unopened, &byte, 1, got, error);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(error, kInvalidHandle);
  HandleSeek(unopened, Real(), kOriginEnd, error);
  EXPECT_EQ(error, kInvalidHandle);
  HandleClose(unopened, error);
  EXPECT_EQ(error, kInvalidHandle);
  // An input object is never written.
  EXPECT_EQ(HandleWriteAll(unopened, "x", 1, error), 0u);
  EXPECT_EQ(error, kAccessDenied);
  HandleTruncate(unopened, error);
  EXPECT_EQ(error, kAccessDenied);
  HandleClose(fd, error);
}

// A copy from an object input to a file asks nothing of the input's file
// system: the copier is made without touching it.
TEST(ObjectHandles, CopierOfAnObjectInput) {
  FileCopier copier(objects::kFirstInputHandle + objects::kHandlesPerKind - 2);
  EXPECT_TRUE(copier.KernelCopies());
}

// ---- The read-ahead windows ----

using objects::ReadWindows;
constexpr int64_t kKiB = 1024;
constexpr int64_t kMiB = 1024 * kKiB;
constexpr int64_t kBig = 1024 * kMiB;

// The object's bytes: each byte its offset's low 8 bits, so that bytes at
// a wrong place show.
std::string ObjectBytes(int64_t first, int64_t size) {
  std::string bytes(static_cast<std::size_t>(size), '\0');
  for (int64_t k = 0; k < size; ++k) bytes[static_cast<std::size_t>(k)] = char((first + k) & 0xff);
  return bytes;
}

// Plans a read and keeps what it fetched, as a handle does.
ReadWindows::Range Fetch(ReadWindows& windows, int64_t offset, std::size_t count,
                         int64_t size = kBig) {
  ReadWindows::Range range = windows.Plan(offset, count, size);
  windows.Keep(range.first, ObjectBytes(range.first, range.size), !ReadWindows::IsDirect(count));
  return range;
}

TEST(ObjectReadWindows, PlansTheRangeToFetch) {
  struct Case {
    const char* what;
    int64_t offset;
    std::size_t count;
    int64_t size;
    int64_t first, fetched;
  };
  const Case cases[] = {
      {"a block: the first window", 8192, 4096, kBig, 8192, 64 * kKiB},
      {"a byte: the first window", 5, 1, kBig, 5, 64 * kKiB},
      {"more than a window", 0, 300 * kKiB, kBig, 0, 300 * kKiB},
      {"just under a direct read", 0, kMiB - 1, kBig, 0, kMiB - 1},
      {"a direct read: itself", 100, kMiB, kBig, 100, kMiB},
      {"a large direct read", 100, 16 * kMiB, kBig, 100, 16 * kMiB},
      {"near the end: cut there", 1000, 4096, 5000, 1000, 4000},
      {"a direct read near the end", 0, 2 * kMiB, kMiB + 7, 0, kMiB + 7},
      {"at the end: nothing", 5000, 4096, 5000, 5000, 0},
      {"past the end: nothing", 9000, 4096, 5000, 9000, 0},
      {"nothing asked", 0, 0, 5000, 0, 0},
  };
  for (const Case& c : cases) {
    ReadWindows windows;
    ReadWindows::Range range = windows.Plan(c.offset, c.count, c.size);
    EXPECT_EQ(range.first, c.first) << c.what;
    EXPECT_EQ(range.size, c.fetched) << c.what;
  }
}

// Reads that go on where the last window ended double the window, up to
// the largest; a read elsewhere starts small again.
TEST(ObjectReadWindows, GrowWhileReadsGoOn) {
  ReadWindows windows;
  int64_t at = 0;
  const int64_t expected[] = {64 * kKiB, 128 * kKiB, 256 * kKiB, 512 * kKiB, kMiB,
                              2 * kMiB,  4 * kMiB,   8 * kMiB,   8 * kMiB,   8 * kMiB};
  for (int64_t size : expected) {
    ReadWindows::Range range = Fetch(windows, at, 4096);
    EXPECT_EQ(range.first, at);
    EXPECT_EQ(range.size, size) << "window from " << at;
    at += range.size;
  }
  // Elsewhere: the first size again, and growing from there.
  EXPECT_EQ(Fetch(windows, 3 * kBig / 4, 4096).size, 64 * kKiB);
  EXPECT_EQ(Fetch(windows, 3 * kBig / 4 + 64 * kKiB, 4096).size, 128 * kKiB);
  // A direct read kept in between leaves the growth as it was.
  Fetch(windows, kBig / 2, 2 * kMiB);
  EXPECT_EQ(windows.Plan(3 * kBig / 4 + 192 * kKiB, 4096, kBig).size, 256 * kKiB);
}

TEST(ObjectReadWindows, ServeTheBytesHeld) {
  ReadWindows windows;
  char buffer[8192];
  EXPECT_EQ(windows.Serve(0, buffer, sizeof buffer), 0u);
  Fetch(windows, 100000, 4096);  // holds 100000 .. 100000 + 64 KiB
  struct Case {
    int64_t offset;
    std::size_t count;
    std::size_t served;
  };
  const int64_t end = 100000 + 64 * kKiB;
  const Case cases[] = {
      {100000, 4096, 4096},   {100001, 10, 10},
      {end - 100, 4096, 100},  // only what the window holds from there
      {end - 1, 1, 1},        {end, 1, 0},
      {99999, 4096, 0},  // a byte before it: not held
      {0, 4096, 0},
  };
  for (const Case& c : cases) {
    std::memset(buffer, 0, sizeof buffer);
    std::size_t served = windows.Serve(c.offset, buffer, c.count);
    ASSERT_EQ(served, c.served) << c.offset;
    EXPECT_EQ(std::string(buffer, served), ObjectBytes(c.offset, static_cast<int64_t>(served)))
        << c.offset;
  }
  // A direct read's bytes are held too, for the small reads inside them.
  Fetch(windows, 10 * kMiB, kMiB);
  EXPECT_EQ(windows.Serve(10 * kMiB + 5000, buffer, 4096), 4096u);
  EXPECT_EQ(std::string(buffer, 4096), ObjectBytes(10 * kMiB + 5000, 4096));
  // Beyond the largest window they are not.
  Fetch(windows, 20 * kMiB, 9 * kMiB);
  EXPECT_EQ(windows.Serve(20 * kMiB, buffer, 1), 0u);
}

TEST(ObjectReadWindows, HoldAFewWindowsAndNothingTwice) {
  ReadWindows windows;
  char byte;
  for (int k = 0; k < static_cast<int>(ReadWindows::kWindows) + 1; ++k) {
    Fetch(windows, k * kMiB, 4096);
  }
  // The oldest gave way to the newest.
  EXPECT_EQ(windows.Serve(0, &byte, 1), 0u);
  for (int k = 1; k <= static_cast<int>(ReadWindows::kWindows); ++k) {
    EXPECT_EQ(windows.Serve(k * kMiB, &byte, 1), 1u) << k;
  }
  EXPECT_EQ(windows.HeldBytes(), static_cast<int64_t>(ReadWindows::kWindows) * 64 * kKiB);
  // A window that holds another's bytes takes its place.
  windows.Keep(kMiB - 4096, ObjectBytes(kMiB - 4096, 128 * kKiB), false);
  EXPECT_EQ(windows.HeldBytes(),
            static_cast<int64_t>(ReadWindows::kWindows - 1) * 64 * kKiB + 128 * kKiB);
  EXPECT_EQ(windows.Serve(kMiB - 4096, &byte, 1), 1u);
  EXPECT_EQ(windows.Serve(4 * kMiB, &byte, 1), 1u);
}

}  // namespace
}  // namespace vorn
