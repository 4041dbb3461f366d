// Name resolution: separators, case-insensitive path parts, no cutting.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <random>

#include "tests/unit/fileio_test_dir.h"
#include "vorn/fileio/handles.h"
#include "vorn/fileio/names.h"

namespace vorn {
namespace {

using testing::InDirectory;
using testing::TestDir;

class ResolveNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("foo.bar", "x");
    dir.Write("sub/params.txt", "x");
    dir.Write("Mixed/Case.Txt", "x");
    // Three spellings of one name, none of them as the program writes it.
    dir.Write("pick/ab", "x");
    dir.Write("pick/aB", "x");
    dir.Write("pick/Ab", "x");
    dir.Write("exact/AB", "x");
    dir.Write("exact/ab", "x");
    dir.Write("high/\xe9x", "x");
  }
  TestDir dir;
};

TEST_F(ResolveNameTest, RelativeNames) {
  InDirectory here(dir.Path());
  struct Case {
    std::string name, expected;
  };
  const Case cases[] = {
      {"", ""},
      {"foo.bar", "foo.bar"},
      {"FOO.BAR", "foo.bar"},
      {"Foo.Bar", "foo.bar"},
      {"sub\\params.txt", "sub/params.txt"},
      {"SUB\\PARAMS.TXT", "sub/params.txt"},
      {"SUB/PARAMS.TXT", "sub/params.txt"},
      {"MIXED\\CASE.TXT", "Mixed/Case.Txt"},
      {"SUB\\", "sub/"},
      // The first match in byte order: "Ab" < "aB" < "ab".
      {"PICK\\AB", "pick/Ab"},
      // A path component that exists as written is not looked up.
      {"EXACT\\AB", "exact/AB"},
      {"exact\\ab", "exact/ab"},
      // Path components without a match keep the program's spelling.
      {"FOO.1", "FOO.1"},
      {"SUB\\FOO.1", "sub/FOO.1"},
      {"NEWDIR\\FOO.1", "NEWDIR/FOO.1"},
      {"NEWDIR\\SUB\\PARAMS.TXT", "NEWDIR/SUB/PARAMS.TXT"},
      {".\\SUB\\..\\FOO.BAR", "./sub/../foo.bar"},
      {"D:\\FOO.BAR", "D:/FOO.BAR"},
      // Only a to z fold: 0xE9 and 0xC9 stay different.
      {"HIGH\\\xe9X", "high/\xe9x"},
      {"HIGH\\\xc9X", "high/\xc9X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("name '" + c.name + "'");
    EXPECT_EQ(ResolveName(c.name), c.expected);
  }
}

TEST_F(ResolveNameTest, AbsoluteNames) {
  std::string root = dir.Path();
  std::string slashed = root;
  std::replace(slashed.begin(), slashed.end(), '/', '\\');
  EXPECT_EQ(ResolveName(root + "/SUB/PARAMS.TXT"), root + "/sub/params.txt");
  EXPECT_EQ(ResolveName(slashed + "\\Sub\\Params.Txt"), root + "/sub/params.txt");
}

// A long path is used in full: every part is found and nothing is cut.
TEST_F(ResolveNameTest, TwoHundredCharacterPath) {
  std::string written = dir.Path();
  std::string typed = dir.Path();
  const std::string part = "directory_number_";
  while (written.size() - dir.Path().size() < 200) {
    std::string name = part + std::to_string(written.size());
    written += "/" + name;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    typed += "\\" + name;
  }
  dir.Write(written.substr(dir.Path().size() + 1) + "/last_file.txt", "found");
  written += "/last_file.txt";
  typed += "\\LAST_FILE.TXT";
  EXPECT_EQ(ResolveName(typed), written);
  int16_t error = -1;
  int handle = HandleOpen(typed, kReadOnly, error);
  EXPECT_EQ(error, 0);
  EXPECT_NE(handle, 0);
  if (handle != 0) HandleClose(handle, error);
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// What the resolver knows of a directory it has searched stays true while
// the directory changes: files made there by others, and by the program.
TEST(ResolveNameListing, FollowsChangesToTheDirectory) {
  testing::TestDir dir;
  testing::InDirectory here(dir.Path());
  dir.Write("out/a.1", "x");
  EXPECT_EQ(ResolveName("OUT\\A.1"), "out/a.1");
  EXPECT_EQ(ResolveName("OUT\\A.2"), "out/A.2");  // the listing is read now
  dir.Write("out/a.2", "x");                      // made by someone else
  // The directory's times tell the change; they run on a coarse clock, so
  // the test moves them on rather than wait for the clock to tick.
  timespec later[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 5, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, "out", later, 0), 0);
  EXPECT_EQ(ResolveName("OUT\\A.2"), "out/a.2");
  int16_t error = 0;
  int fd = HandleCreate("OUT\\B.1", 0, error);  // made by the program
  ASSERT_EQ(error, 0);
  HandleClose(fd, error);
  EXPECT_EQ(ResolveName("out\\b.1"), "out/B.1");
  std::filesystem::remove(dir / "out/a.2");
  EXPECT_EQ(ResolveName("OUT\\A.2"), "out/A.2");
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// The spelling the user typed is tried first, part by part, and kept for a
// part that matches nothing; names the program makes below it keep its own.
TEST(ResolveNameTyped, TypedSpellingComesFirst) {
  testing::TestDir dir;
  testing::InDirectory here(dir.Path());
  dir.Write("foo.txt", "x");
  dir.Write("Foo.txt", "x");
  dir.Write("Data/Logs/big.log", "x");
  dir.Write("data/other", "x");
  NoteTypedName("foo.txt");
  NoteTypedName("out\\");
  NoteTypedName("Data/Logs");
  NoteTypedName("newdir/Sub");
  struct Case {
    std::string name, expected;
  };
  const Case cases[] = {
      {"FOO.TXT", "foo.txt"},  // byte order alone would pick Foo.txt
      {"OUT", "out"},          // made as typed
      {"OUT\\FOO.1", "out/FOO.1"},
      {"OUTER\\X", "OUTER/X"},  // only whole parts take the typed spelling
      {"DATA\\LOGS\\BIG.LOG", "Data/Logs/big.log"},
      {"DATA\\OTHER", "Data/OTHER"},  // not typed: the first match in byte order
      {"NEWDIR\\SUB\\FOO.1", "newdir/Sub/FOO.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("name '" + c.name + "'");
    EXPECT_EQ(ResolveName(c.name), c.expected);
  }
  ForgetTypedNames();
  EXPECT_EQ(ResolveName("FOO.TXT"), "Foo.txt");
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// Directories are resolved once and then taken as found; that must give
// what resolving every part afresh gives, while the program creates files
// and directories of its own among case variants of each other's names.
TEST(ResolveNameCache, AgreesWithResolvingAfresh) {
  testing::TestDir dir;
  testing::InDirectory here(dir.Path());
  const std::string parts[] = {"a", "A", "b", "Ab", "aB", "new", "NEW"};
  for (const char* existing : {"a/x", "A/b/x", "ab/x", "AB/NEW/x", "b/aB/x"})
    dir.Write(existing, "x");
  std::mt19937 random(20261222);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  auto random_name = [&] {
    std::string name = parts[pick(std::size(parts))];
    for (std::size_t depth = pick(4); depth > 0; --depth)
      name += (pick(2) != 0 ? "\\" : "/") + parts[pick(std::size(parts))];
    return name;
  };
  NoteTypedName("aB");
  for (int step = 0; step < 3000; ++step) {
    std::string name = random_name();
    SCOPED_TRACE("step " + std::to_string(step) + ", name '" + name + "'");
    ASSERT_EQ(ResolveName(name), ResolveNameUncached(name));
    int16_t error = 0;
    switch (pick(10)) {
      case 0:
        MakeDir(name, error);
        break;
      case 1: {
        int fd = HandleCreate(name, 0, error);
        if (error == 0) HandleClose(fd, error);
        break;
      }
      default:
        break;
    }
    ASSERT_EQ(ResolveName(name), ResolveNameUncached(name));
  }
}

}  // namespace
}  // namespace vorn
