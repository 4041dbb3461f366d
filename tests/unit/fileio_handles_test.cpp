// The file-handle layer's promises that both hosts keep alike: what is in a
// piece's place, a rewrite, and which names and handles are one file. Each
// host's own cases are in its fileio_handles_host_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/unit/fileio_replace_check.h"
#include "tests/unit/fileio_test_dir.h"
#include "vorn/fileio/handles.h"
#include "vorn/fileio/textfile.h"

namespace vorn {
namespace {

using testing::MakeReadOnly;
using testing::NullDeviceName;
using testing::ReadAll;
using testing::TestDir;

// A handle number no file is open on.
constexpr int kNeverOpened[] = {987, 4000};

// The entries both hosts can have in a piece's place.
class PiecePlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("file", "kept");
    MakeReadOnly(dir.Write("locked", "kept"));
    dir.MakeDirectory("folder");
  }

  void ExpectUnchanged() {
    EXPECT_EQ(ReadAll(dir / "file"), "kept");
    EXPECT_EQ(ReadAll(dir / "locked"), "kept");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
  }

  TestDir dir;
};

TEST_F(PiecePlaceTest, CreateNewLeavesEveryExistingNameAlone) {
  struct Case {
    std::string name;
    int16_t expected;
  };
  const Case cases[] = {
      {dir / "file", kFileExists},
      {NullDeviceName(), kFileExists},  // a device is always there
      {dir / "locked", kAccessDenied},
      {dir / "folder", kAccessDenied},
      {dir / "nodir/new", kPathNotFound},
      {dir / "nodir\\new", kPathNotFound},  // either separator on either host
      {dir / std::string("FO\0O.1", 5), kPathNotFound},
      {std::string("bad\0name", 8), kPathNotFound},
  };
  for (const Case& c : cases) testing::ExpectCreateNewRefused(c.name, c.expected);
  ExpectUnchanged();
}

TEST_F(PiecePlaceTest, CreateNewMakesAFileOnce) {
  int16_t error = -1;
  int handle = HandleCreateNew(dir / "FOO.1", 0, error);
  ASSERT_EQ(error, 0);
  uint16_t written = 0;
  HandleWrite(handle, "piece", 5, written, error);
  HandleClose(handle, error);
  EXPECT_EQ(ReadAll(dir / "FOO.1"), "piece");
  // Made once, the name exists for the next one.
  EXPECT_EQ(HandleCreateNew(dir / "FOO.1", 0, error), 0);
  EXPECT_EQ(error, kFileExists);
  EXPECT_EQ(ReadAll(dir / "FOO.1"), "piece");
  ExpectUnchanged();
}

// What may be replaced is opened as it is, its contents kept until the
// caller empties it; a read-only file and a directory are refused.
TEST_F(PiecePlaceTest, OpenToReplaceTakesFilesAndTheNullDeviceOnly) {
  struct Case {
    std::string name;
    int16_t expected;
    std::string contents;  // what the handle reads at first
  };
  const Case cases[] = {
      {dir / "file", 0, "kept"},
      {dir / "FOO.1", 0, ""},  // made
      {NullDeviceName(), 0, ""},
      // Refused to the superuser too, whom a POSIX host lets write it.
      {dir / "locked", kAccessDenied, ""},
      {dir / "folder", kAccessDenied, ""},
      {dir / "nodir/new", kPathNotFound, ""},
      {dir / "nodir\\new", kPathNotFound, ""},
  };
  for (const Case& c : cases) {
    testing::ExpectOpenToReplace(c.name, c.expected, c.contents);
  }
  ExpectUnchanged();
}

TEST_F(PiecePlaceTest, TruncateEmptiesAFileAndLeavesTheNullDevice) {
  for (const std::string& name : {dir / "file", NullDeviceName()}) {
    SCOPED_TRACE(name);
    int16_t error = -1;
    int handle = HandleOpenToReplace(name, 0, error);
    ASSERT_EQ(error, 0);
    HandleTruncate(handle, error);
    EXPECT_EQ(error, 0);
    HandleClose(handle, error);
  }
  EXPECT_EQ(ReadAll(dir / "file"), "");
  for (int never : kNeverOpened) {
    int16_t error = -1;
    HandleTruncate(never, error);
    EXPECT_EQ(error, kInvalidHandle);
  }
}

// The file comes to hold the new bytes alone, placed after them, whether it
// held more or fewer; with none, or empty already, it is emptied and placed
// at byte 0; the null device keeps none.
TEST_F(PiecePlaceTest, RewriteLeavesTheNewBytesAloneAndTheNullDevice) {
  struct Case {
    const char* old_bytes;
    std::string new_bytes;
    bool rewritten;
  };
  const Case cases[] = {{"old contents", "new", true},
                        {"ab", std::string(5000, 'n'), true},
                        {"old", "", false},
                        {"", "new", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old_bytes);
    std::string name = dir.Write("rewritten", c.old_bytes);
    int16_t error = -1;
    int handle = HandleOpenToReplace(name, 0, error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(HandleRewrite(handle, c.new_bytes.data(), c.new_bytes.size(), error), c.rewritten);
    EXPECT_EQ(error, 0);
    const std::string kept = c.rewritten ? c.new_bytes : "";
    EXPECT_EQ(HandleSeek(handle, Real(), kOriginCurrent, error).Value(),
              static_cast<double>(kept.size()));
    EXPECT_EQ(HandleSeek(handle, Real(), kOriginEnd, error).Value(),
              static_cast<double>(kept.size()));
    HandleClose(handle, error);
    EXPECT_EQ(ReadAll(name), kept);
  }
  int16_t error = -1;
  int handle = HandleOpenToReplace(NullDeviceName(), 0, error);
  ASSERT_EQ(error, 0);
  EXPECT_FALSE(HandleRewrite(handle, "new", 3, error));
  EXPECT_EQ(error, 0);
  HandleClose(handle, error);
  for (int never : kNeverOpened) {
    EXPECT_FALSE(HandleRewrite(never, "new", 3, error));
    EXPECT_EQ(error, kInvalidHandle);
  }
}

// A file, a hard link to it and a file of the same bytes beside them.
class OneFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name = dir.Write("foo.bar", "data");
    link = dir / "hard";
    std::filesystem::create_hard_link(name, link);
    other = dir.Write("other", "data");
    int16_t error = -1;
    handle = HandleOpen(name, kReadOnly, error);
    ASSERT_EQ(error, 0);
  }
  void TearDown() override {
    int16_t error;
    HandleClose(handle, error);
  }

  TestDir dir;
  std::string name, link, other;
  int handle = 0;
};

TEST_F(OneFileTest, NamesOpenFileTakesEveryNameOfItAndNoOther) {
  struct Case {
    std::string name;
    bool expected;
  };
  const Case cases[] = {
      {name, true},   {dir / "FOO.BAR", true}, {link, true},
      {other, false}, {dir / "FOO.1", false},  {dir / "missing", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NamesOpenFile(c.name, handle), c.expected);
  }
  FileIdentity a, b;
  ASSERT_TRUE(IdentifyFile(link, a));
  ASSERT_TRUE(IdentifyFile(dir / "Foo.Bar", b));
  EXPECT_EQ(a, b);
  ASSERT_TRUE(IdentifyFile(other, b));
  EXPECT_NE(a, b);
}

TEST_F(OneFileTest, HandlesSameFileForEveryNameOfIt) {
  struct Case {
    std::string name;
    bool expected;
  };
  const Case cases[] = {{name, true}, {link, true}, {dir / "FOO.BAR", true}, {other, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int16_t error = -1;
    int second = HandleOpen(c.name, kReadOnly, error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(HandlesSameFile(second, handle), c.expected);
    HandleClose(second, error);
    EXPECT_FALSE(HandlesSameFile(second, handle));  // closed: no file
  }
}

}  // namespace
}  // namespace vorn
