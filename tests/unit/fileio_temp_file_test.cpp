// The temporary files of the manifest and the join: made in the final
// name's directory under a name that fits wherever the final one does, moved
// into place whole, replacing only when asked, and removed when held.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "fileio_test_dir.h"
#include "vorn/fileio/copy.h"
#include "vorn/fileio/handles.h"
#include "vorn/manifest/files.h"

namespace vorn {
namespace {

using testing::ReadAll;
using testing::TestDir;

using TempMaker = int (*)(const std::string&, TempFile&, int16_t&);

struct Maker {
  const char* label;
  TempMaker make;
};

// The file as the host makes it (unnamed where it can), and the named one it
// falls back to.
const Maker kMakers[] = {{"as the host makes it", CreateTempFile}, {"named", CreateNamedTempFile}};

// A name of 240 bytes, as long as a piece's may be with room for its number.
const std::string kLongName(240, 'n');

std::set<std::string> Entries(const TestDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    names.insert(entry.path().filename().string());
  return names;
}

// A temporary file for `final_path` holding `bytes`, its name checked.
TempFile Written(const Maker& maker, const TestDir& dir, const std::string& final_path,
                 const std::string& bytes) {
  TempFile temp;
  int16_t error = -1;
  int handle = maker.make(final_path, temp, error);
  EXPECT_EQ(error, 0);
  EXPECT_NE(handle, 0);
  EXPECT_EQ(temp.handle, handle);
  if (!temp.name.empty()) {
    // In the final name's directory, and short whatever the final name is.
    std::filesystem::path name(temp.name);
    EXPECT_EQ(std::filesystem::path(name).parent_path().generic_string(), dir.Path());
    EXPECT_LT(name.filename().string().size(), 40u) << temp.name;
    EXPECT_TRUE(std::filesystem::exists(name));
  }
  EXPECT_EQ(HandleWriteAll(handle, bytes.data(), bytes.size(), error), bytes.size());
  EXPECT_EQ(error, 0);
  return temp;
}

TEST(ManifestTempFiles, ALongFinalNameGetsItsFileAndNothingElseIsLeft) {
  for (const Maker& maker : kMakers) {
    SCOPED_TRACE(maker.label);
    TestDir dir;
    std::string final_path = dir / kLongName;
    TempFile temp = Written(maker, dir, final_path, "whole");
    HoldTemp(temp);
    EXPECT_EQ(MoveIntoPlace(temp, final_path, false), 0);
    LetGoOfTemp();
    EXPECT_EQ(ReadAll(final_path), "whole");
    EXPECT_EQ(Entries(dir), std::set<std::string>{kLongName});
  }
}

TEST(ManifestTempFiles, AMoveWithoutReplacingFindsTheNameTaken) {
  // The name appears after the run has checked it: the move says it
  // exists, the other file is kept, and the held name is removed.
  for (const Maker& maker : kMakers) {
    SCOPED_TRACE(maker.label);
    TestDir dir;
    std::string final_path = dir / "RESULT";
    TempFile temp = Written(maker, dir, final_path, "mine");
    HoldTemp(temp);
    dir.Write("RESULT", "theirs");
    EXPECT_EQ(MoveIntoPlace(temp, final_path, false), kFileExists);
    RemoveHeldTemp();
    EXPECT_EQ(ReadAll(final_path), "theirs");
    EXPECT_EQ(Entries(dir), std::set<std::string>{"RESULT"});
  }
}

TEST(ManifestTempFiles, AReplacingMoveReplacesAndLeavesNoOtherName) {
  for (const Maker& maker : kMakers) {
    SCOPED_TRACE(maker.label);
    TestDir dir;
    std::string final_path = dir.Write(kLongName, "older and longer");
    TempFile temp = Written(maker, dir, final_path, "newer");
    HoldTemp(temp);
    EXPECT_EQ(MoveIntoPlace(temp, final_path, true), 0);
    LetGoOfTemp();
    EXPECT_EQ(ReadAll(final_path), "newer");
    EXPECT_EQ(Entries(dir), std::set<std::string>{kLongName});
  }
}

TEST(ManifestTempFiles, AHeldNameIsRemovedOnceAndAnotherCanBeHeldAfter) {
  // Removing takes the name as a signal handler may, without freeing it;
  // holding the next one after that, or letting go, loses nothing.
  TestDir dir;
  for (int round = 0; round < 2; ++round) {
    TempFile temp = Written(kMakers[1], dir, dir / "RESULT", "part");
    HoldTemp(temp);
    int16_t error = 0;
    HandleClose(temp.handle, error);
    RemoveHeldTemp();
    RemoveHeldTemp();
    EXPECT_EQ(Entries(dir), std::set<std::string>{});
  }
  LetGoOfTemp();
}

}  // namespace
}  // namespace vorn
