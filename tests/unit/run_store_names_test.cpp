// Names of objects of a store, and their refusal where the host build reads
// no objects (the Windows build).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/unit/test_console.h"
#include "vorn/fileio/host.h"
#include "vorn/run/store_names.h"

namespace vorn {
namespace {

TEST(NamesStoreObject, TheSchemeInAnyCaseAndNothingElse) {
  struct Case {
    const char* name;
    bool object;
  };
  const Case cases[] = {
      {"s3://bkt/big.csv", true},
      {"S3://BKT/BIG.CSV", true},  // as the command line upper-cases it
      {"s3://bkt/p/", true},
      {"S3://", true},           // ill-formed, still an object's name: the layer refuses it
      {"   s3://bkt/p/", true},  // -O as the reader may leave it
      {"s3:/bkt/key", false},
      {"s3:", false},
      {"s3", false},
      {"", false},
      {"ss3://bkt/key", false},
      {"s4://bkt/key", false},
      {"s3:\\\\bkt\\key", false},
      {"out/s3://bkt", false},
      {"http://bkt/key", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NamesStoreObject(c.name), c.object);
  }
}

using ExitConsole = testing::ExitConsole<2>;

TEST(RefuseStoreObjects, NamesOfFilesPassOnEveryHost) {
  ExitConsole con;
  RefuseStoreObjects(con.console, {"big.csv", "", "out\\", "/dev/stdin"}, LinesTo::kScreen);
  EXPECT_EQ(con.screen.LastNonBlankRow(), 0);
}

// Where the host reads objects, an object's name passes here (its own layer
// takes it); where it does not, the run ends with the one line and exit 1,
// whichever of the names is the object's.
TEST(RefuseStoreObjectsDeathTest, AnObjectsNameWhereTheHostReadsNone) {
  const std::vector<std::vector<std::string_view>> lists = {
      {"S3://BKT/BIG.CSV", ""},
      {"big.csv", "s3://bkt/p/"},
      {"local/", "S3://Bkt/J/"},
  };
  for (const auto& names : lists) {
    SCOPED_TRACE(std::string(names[0]) + " " + std::string(names[1]));
    if (HostReadsObjects()) {
      ExitConsole con;
      RefuseStoreObjects(con.console, names, LinesTo::kScreen);
      EXPECT_EQ(con.screen.LastNonBlankRow(), 0);
      continue;
    }
    EXPECT_EXIT(
        {
          ExitConsole con;
          RefuseStoreObjects(con.console, names, LinesTo::kScreen);
        },
        ::testing::ExitedWithCode(1),
        "/row1=Object stores \\(s3:// names\\) need the POSIX build of vorn\\./row2=/");
  }
}

}  // namespace
}  // namespace vorn
