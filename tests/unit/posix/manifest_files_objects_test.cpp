// The manifest's host calls on names of objects that need no store to
// answer: an ill-formed name, and a replacement's check.
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/fileio_test_dir.h"
#include "vorn/fileio/handles.h"
#include "vorn/manifest/files.h"
#include "vorn/objects/object_files.h"

namespace vorn {
namespace {

// Neither opened nor looked for on a disk: a name "s3://" that is not well
// formed is "path not found", its problem noted for the report, even
// where a file of that path exists.
TEST(ManifestFilesOnObjects, AnIllFormedNameIsPathNotFoundAndNoFile) {
  testing::TestDir dir;
  testing::InDirectory in(dir.Path());
  std::filesystem::create_directories("s3:/Bad_Bucket");
  { std::ofstream("s3:/Bad_Bucket/KEY") << "a file, not an object"; }
  for (const char* name : {"s3://Bad_Bucket/KEY", "S3://", "s3:///KEY"}) {
    SCOPED_TRACE(name);
    objects::TakeStoreFailure();
    int16_t error = 0;
    EXPECT_EQ(OpenExactForReading(name, error), 0);
    EXPECT_EQ(error, kPathNotFound);
    EXPECT_NE(objects::TakeStoreFailure(), "");
    EXPECT_FALSE(EntryExists(name));
  }
  // The file of that path is a file's name only spelled with one slash.
  int16_t error = 0;
  int fd = OpenExactForReading("s3:/Bad_Bucket/KEY", error);
  EXPECT_NE(fd, 0);
  EXPECT_EQ(error, 0);
  if (fd != 0) HandleClose(fd, error);
}

// A put takes any object's place; a directory of a disk is still refused.
TEST(ManifestFilesOnObjects, AnObjectsPlaceIsNeverRefused) {
  testing::TestDir dir;
  testing::InDirectory in(dir.Path());
  std::filesystem::create_directories("s3:/bkt/dir");
  EXPECT_EQ(ReplacementRefused("s3://bkt/dir"), 0);
  EXPECT_EQ(ReplacementRefused("S3://BKT/DIR"), 0);
  EXPECT_EQ(ReplacementRefused("s3:/bkt/dir"), kAccessDenied);
}

}  // namespace
}  // namespace vorn
