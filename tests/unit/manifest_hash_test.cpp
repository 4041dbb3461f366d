// The hashes a join makes of its output: a trailing hash that follows the
// writer and a pool job that continues a digest begun elsewhere, each
// proven equal to one plain digest of the same bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fileio_test_dir.h"
#include "vorn/fileio/copy.h"
#include "vorn/fileio/handles.h"
#include "vorn/fileio/temp_file.h"
#include "vorn/manifest/hash_pool.h"
#include "vorn/manifest/sha256.h"

namespace vorn {
namespace {

Sha256Digest DigestOf(const std::string& bytes) {
  Sha256 hash;
  hash.Update(bytes.data(), bytes.size());
  return hash.Finish();
}

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

class ManifestHash : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string what, why;
    if (!Sha256Available(what, why)) GTEST_SKIP() << what << ": " << why;
  }

  // A new file for reading and writing in the test's directory, as a join
  // writes its output.
  int NewFile() {
    temp_.Discard();
    EXPECT_EQ(temp_.Create(dir_ / "out"), 0);
    return temp_.handle();
  }

  void Append(int handle, const std::string& bytes) {
    int16_t error = 0;
    ASSERT_EQ(HandleWriteAll(handle, bytes.data(), bytes.size(), error), bytes.size());
    ASSERT_EQ(error, 0);
  }

  // Closes the file and removes it.
  void Close() { temp_.Discard(); }

  testing::TestDir dir_;
  TempFile temp_;
};

TEST_F(ManifestHash, TrailingHashIsTheDigestOfEveryByteWrittenInSteps) {
  // Steps smaller and larger than a thread's read, each told as soon as it
  // is written, so that the thread often waits for bytes it may not read.
  const std::vector<std::vector<std::size_t>> cases = {{},
                                                       {1},
                                                       {300000},
                                                       {1, 7, 262144, 262145, 3, 600000, 0, 5},
                                                       std::vector<std::size_t>(200, 4096)};
  unsigned seed = 0;
  for (const std::vector<std::size_t>& steps : cases) {
    int out = NewFile();
    std::string all;
    {
      TrailingHash trailing(out);
      for (std::size_t step : steps) {
        std::string bytes = RandomBytes(step, ++seed);
        Append(out, bytes);
        all += bytes;
        trailing.Reached(static_cast<int64_t>(all.size()));
      }
      HashResult result = trailing.Finish([] {});
      EXPECT_EQ(result.error, 0);
      EXPECT_FALSE(result.ended_early);
      EXPECT_EQ(HexDigest(result.digest), HexDigest(DigestOf(all))) << steps.size() << " steps";
    }
    Close();
  }
}

TEST_F(ManifestHash, TrailingHashOfBytesTheFileDoesNotHoldEndsEarly) {
  int out = NewFile();
  Append(out, "twelve bytes");
  {
    TrailingHash trailing(out);
    trailing.Reached(13);
    HashResult result = trailing.Finish([] {});
    EXPECT_TRUE(result.ended_early);
  }
  Close();
}

TEST_F(ManifestHash, AJobContinuesADigestBegunElsewhere) {
  int out = NewFile();
  std::string body = RandomBytes(700000, 9);
  Append(out, body);
  const std::string header = "id,name,amount\n";
  HashPool pool(2);
  std::vector<std::size_t> jobs;
  for (bool mark : {false, true}) {
    HashJob job;
    job.begun = std::make_unique<Sha256>();
    job.begun->Update(header.data(), header.size());
    job.segments.push_back({"", out, 1000, 500000});
    job.end_mark = mark;
    jobs.push_back(pool.Add(std::move(job)));
  }
  pool.WaitAll([] {});
  std::string piece = header + body.substr(1000, 500000);
  EXPECT_EQ(HexDigest(pool.Result(jobs[0]).digest), HexDigest(DigestOf(piece)));
  EXPECT_EQ(HexDigest(pool.Result(jobs[1]).digest), HexDigest(DigestOf(piece + "\x1a")));
  Close();
}

// What a pool says of how far it is, looked at while its threads work:
// the bytes hashed only grow, never past the bytes its jobs hold, the job it
// names is one at work on one of its own segments, and at the end every byte
// is hashed and no job is at work.
TEST_F(ManifestHash, APoolSaysHowFarItsJobsAre) {
  int out = NewFile();
  std::string body = RandomBytes(3000000, 11);
  Append(out, body);
  HashPool pool(2);
  const std::vector<std::vector<int64_t>> jobs = {{1000000, 1000000, 1000000}, {1}, {2999999}};
  int64_t total = 0;
  for (const std::vector<int64_t>& lengths : jobs) {
    HashJob job;
    int64_t offset = 0;
    for (int64_t length : lengths) {
      job.segments.push_back({"", out, offset, length});
      offset += length;
      total += length;
    }
    pool.Add(std::move(job));
  }
  int64_t last = 0;
  pool.WaitAll([&] {
    HashProgress progress = pool.Progress();
    EXPECT_EQ(progress.total, total);
    EXPECT_GE(progress.hashed, last);
    EXPECT_LE(progress.hashed, total);
    last = progress.hashed;
    if (progress.job != HashProgress::kNoJob) {
      ASSERT_LT(progress.job, jobs.size());
      EXPECT_LT(progress.segment, jobs[progress.job].size());
    }
  });
  HashProgress done = pool.Progress();
  EXPECT_EQ(done.hashed, total);
  EXPECT_EQ(done.total, total);
  EXPECT_EQ(done.job, HashProgress::kNoJob);
  Close();
}

TEST_F(ManifestHash, ATrailingHashSaysHowManyBytesItHashed) {
  int out = NewFile();
  std::string body = RandomBytes(700000, 12);
  Append(out, body);
  TrailingHash trailing(out);
  EXPECT_EQ(trailing.Hashed(), 0);
  trailing.Reached(500000);
  trailing.Finish([] {});
  EXPECT_EQ(trailing.Hashed(), 500000);
  Close();
}

}  // namespace
}  // namespace vorn
