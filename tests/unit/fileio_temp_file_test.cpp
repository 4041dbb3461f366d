// The temporary file: made in the final name's directory under a name that
// fits wherever the final one does, moved into place whole, replacing only
// when asked, and removed when held or discarded.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fileio_test_dir.h"
#include "vorn/base/way_out.h"
#include "vorn/fileio/copy.h"
#include "vorn/fileio/handles.h"
#include "vorn/fileio/temp_file.h"

namespace vorn {
namespace {

using testing::ReadAll;
using testing::TestDir;

using TempMaker = int (*)(const std::string&, HostTempFile&, int16_t&);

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
HostTempFile Written(const Maker& maker, const TestDir& dir, const std::string& final_path,
                     const std::string& bytes) {
  HostTempFile temp;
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

TEST(HostTempFiles, ALongFinalNameGetsItsFileAndNothingElseIsLeft) {
  for (const Maker& maker : kMakers) {
    SCOPED_TRACE(maker.label);
    TestDir dir;
    std::string final_path = dir / kLongName;
    HostTempFile temp = Written(maker, dir, final_path, "whole");
    HoldTemp(temp);
    EXPECT_EQ(MoveIntoPlace(temp, final_path, false), 0);
    LetGoOfTemp();
    EXPECT_EQ(ReadAll(final_path), "whole");
    EXPECT_EQ(Entries(dir), std::set<std::string>{kLongName});
  }
}

TEST(HostTempFiles, AMoveWithoutReplacingFindsTheNameTaken) {
  // The name appears after the run has checked it: the move says it
  // exists, the other file is kept, and the held name is removed.
  for (const Maker& maker : kMakers) {
    SCOPED_TRACE(maker.label);
    TestDir dir;
    std::string final_path = dir / "RESULT";
    HostTempFile temp = Written(maker, dir, final_path, "mine");
    HoldTemp(temp);
    dir.Write("RESULT", "theirs");
    EXPECT_EQ(MoveIntoPlace(temp, final_path, false), kFileExists);
    RemoveHeldTemp();
    EXPECT_EQ(ReadAll(final_path), "theirs");
    EXPECT_EQ(Entries(dir), std::set<std::string>{"RESULT"});
  }
}

TEST(HostTempFiles, AReplacingMoveReplacesAndLeavesNoOtherName) {
  for (const Maker& maker : kMakers) {
    SCOPED_TRACE(maker.label);
    TestDir dir;
    std::string final_path = dir.Write(kLongName, "older and longer");
    HostTempFile temp = Written(maker, dir, final_path, "newer");
    HoldTemp(temp);
    EXPECT_EQ(MoveIntoPlace(temp, final_path, true), 0);
    LetGoOfTemp();
    EXPECT_EQ(ReadAll(final_path), "newer");
    EXPECT_EQ(Entries(dir), std::set<std::string>{kLongName});
  }
}

TEST(HostTempFiles, AHeldNameIsRemovedOnceAndAnotherCanBeHeldAfter) {
  // Removing takes the name as a signal handler may, without freeing it;
  // holding the next one after that, or letting go, loses nothing.
  TestDir dir;
  for (int round = 0; round < 2; ++round) {
    HostTempFile temp = Written(kMakers[1], dir, dir / "RESULT", "part");
    HoldTemp(temp);
    int16_t error = 0;
    HandleClose(temp.handle, error);
    RemoveHeldTemp();
    RemoveHeldTemp();
    EXPECT_EQ(Entries(dir), std::set<std::string>{});
  }
  LetGoOfTemp();
}

TEST(HostTempFiles, EveryNameHeldInASlotOfItsOwnIsRemovedAtTheWayOut) {
  // A split with a recovery set holds many temporary files at once: the
  // exit cleanup removes each one's name, and a slot let go of keeps its
  // file.
  TestDir dir;
  std::vector<HostTempFile> temps;
  for (int slot : {1, 2, kHeldTempSlots - 1}) {
    temps.push_back(Written(kMakers[1], dir, dir / "RESULT", "part"));
    temps.back().slot = slot;
    HoldTemp(temps.back());
  }
  const std::string kept = temps[1].name;
  LetGoOfTemp(temps[1].slot);
  for (const HostTempFile& temp : temps) {
    int16_t error = 0;
    HandleClose(temp.handle, error);
  }
  RemoveHeldTemps();
  EXPECT_EQ(Entries(dir), std::set<std::string>{std::filesystem::path(kept).filename().string()});
}

// Files that stand or fall together: put in place one by one, each is
// removed by an ending until it is kept.
TEST(TempFile, CommittedHeldIsRemovedByAnEndingUntilKept) {
  TestDir dir;
  TempFile kept, ended;
  ASSERT_EQ(kept.Create(dir / "KEPT"), 0);
  ASSERT_EQ(ended.Create(dir / "ENDED"), 0);
  ASSERT_EQ(kept.CommitHeld(false), 0);
  ASSERT_EQ(ended.CommitHeld(false), 0);
  EXPECT_EQ(Entries(dir), (std::set<std::string>{"ENDED", "KEPT"}));
  kept.Keep();
  RemoveHeldTemps();
  EXPECT_EQ(Entries(dir), std::set<std::string>{"KEPT"});
}

TEST(TempFiles, ManyAtOnceEachLeaveNothingWhenDiscarded) {
  TestDir dir;
  {
    std::vector<std::unique_ptr<TempFile>> files;
    for (int k = 0; k < 40; ++k) {
      files.push_back(std::make_unique<TempFile>());
      std::string name = "F";
      name += std::to_string(k);
      ASSERT_EQ(files.back()->Create(dir / name), 0);
    }
    EXPECT_EQ(files[7]->Commit(false), 0);
  }
  EXPECT_EQ(Entries(dir), std::set<std::string>{"F7"});
}

// The type the manifest and the join use: committed it has the target's
// name and nothing else is left; discarded or destroyed before that, or
// refused a name that appeared meanwhile, nothing of it is left, and the
// exit cleanup has nothing more to remove.
TEST(TempFile, CommitDiscardAndTheNameTaken) {
  enum class End { kCommit, kCommitOverTheirs, kReplaceTheirs, kDiscard, kDestroy };
  struct Case {
    const char* name;
    End end;
    int16_t result;
    const char* left;  // what RESULT holds afterwards; null when there is none
  };
  const Case cases[] = {
      {"commit", End::kCommit, 0, "mine"},
      {"commit over a name that appeared", End::kCommitOverTheirs, kFileExists, "theirs"},
      {"commit replacing", End::kReplaceTheirs, 0, "mine"},
      {"discard", End::kDiscard, 0, nullptr},
      {"destroyed uncommitted", End::kDestroy, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDir dir;
    std::string target = dir / "RESULT";
    int16_t result = 0;
    {
      TempFile temp;
      ASSERT_EQ(temp.Create(target), 0);
      ASSERT_NE(temp.handle(), 0);
      int16_t error = 0;
      EXPECT_EQ(HandleWriteAll(temp.handle(), "mine", 4, error), 4u);
      EXPECT_FALSE(std::filesystem::exists(target));
      if (c.end == End::kCommitOverTheirs || c.end == End::kReplaceTheirs)
        dir.Write("RESULT", "theirs");
      if (c.end == End::kCommit || c.end == End::kCommitOverTheirs) result = temp.Commit(false);
      if (c.end == End::kReplaceTheirs) result = temp.Commit(true);
      if (c.end == End::kDiscard) temp.Discard();
      // A refused commit leaves the file held: the run's way out removes it.
      if (c.end == End::kCommitOverTheirs) RemoveHeldTemp();
    }
    EXPECT_EQ(result, c.result);
    std::set<std::string> expected;
    if (c.left) {
      expected.insert("RESULT");
      EXPECT_EQ(ReadAll(target), c.left);
    }
    EXPECT_EQ(Entries(dir), expected);
  }
}

void WriteThenEndTheRun(const std::string& target) {
  TempFile temp;
  if (temp.Create(target) != 0) return;
  int16_t error = 0;
  HandleWriteAll(temp.handle(), "part", 4, error);
  EndRun(3);
}

TEST(TempFileDeathTest, AFileNotCommittedIsGoneAfterTheWayOut) {
  // The run ends with the file written and not committed: its exit cleanup
  // removes it (a named one; an unnamed one is gone with the process).
  TestDir dir;
  EXPECT_EXIT(WriteThenEndTheRun(dir / "RESULT"), ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(Entries(dir), std::set<std::string>{});
}

}  // namespace
}  // namespace vorn
