// The recovery slices as the split sums them: pieces fed in chunks of any
// size, on several threads at once, into slices kept in files and cut into
// small regions, held to a sum made word by word with the portable
// multiply-add; and the order of the input slices' constants.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fileio_test_dir.h"
#include "vorn/fileio/copy.h"
#include "vorn/fileio/handles.h"
#include "vorn/manifest/sha256.h"
#include "vorn/recovery/builder.h"
#include "vorn/recovery/gf16.h"
#include "vorn/recovery/par2_set.h"

namespace vorn {
namespace {

using testing::TestDir;

void NeedDigests() {
  std::string what, why;
  if (!Sha256Available(what, why)) GTEST_SKIP() << what << ": " << why;
}

std::vector<uint8_t> RandomBytes(std::mt19937& random, std::size_t n) {
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// Recovery slice e as the definition gives it: the sum over the pieces of
// constant^e times the piece, zero-padded to the slice size.
std::vector<uint8_t> ReferenceSlice(const std::vector<std::vector<uint8_t>>& pieces,
                                    const std::vector<uint16_t>& constants, uint32_t e,
                                    std::size_t slice_size) {
  std::vector<uint8_t> sum(slice_size, 0);
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    std::vector<uint8_t> padded = pieces[k];
    padded.resize(slice_size, 0);
    gf16::MultiplyAddPortable(gf16::Power(constants[k], e), padded.data(), sum.data(), slice_size);
  }
  return sum;
}

struct SumCase {
  const char* label;
  std::vector<std::size_t> lengths;  // the pieces' files
  uint32_t slices;
  std::size_t region_bytes;
  int threads;
};

TEST(RecoverySlices, PiecesFedInAnyChunksOnSeveralThreadsSumAsTheDefinitionSays) {
  NeedDigests();
  const SumCase cases[] = {
      // Regions far smaller than a stage: every add crosses locks.
      {"odd lengths, small regions, four threads", {70001, 69999, 3, 65537, 1}, 3, 4098, 4},
      {"one slice, one thread", {5000, 4999}, 1, 1 << 20, 1},
      {"more threads than pieces, a stage and more", {300001, 262144, 77}, 2, 6000, 8},
  };
  std::mt19937 random(20270102);
  for (const SumCase& c : cases) {
    SCOPED_TRACE(c.label);
    TestDir dir;
    std::vector<int> handles;
    for (uint32_t e = 0; e < c.slices; ++e) {
      int16_t error = 0;
      handles.push_back(HandleCreate(dir / ("V" + std::to_string(e)), 0, error));
      ASSERT_EQ(error, 0);
    }
    const std::size_t largest = *std::max_element(c.lengths.begin(), c.lengths.end());
    const std::size_t slice_size = par2::SliceSizeFor(largest);
    SliceAccumulator slices(handles, par2::kRecoveryDataOffset, slice_size, c.region_bytes);
    std::vector<std::vector<uint8_t>> pieces;
    std::vector<uint16_t> constants;
    std::vector<std::unique_ptr<PieceFeed>> feeds;
    for (std::size_t k = 0; k < c.lengths.size(); ++k) {
      pieces.push_back(RandomBytes(random, c.lengths[k]));
      constants.push_back(gf16::InputConstant(static_cast<uint32_t>(k * 7 % 11)));
      feeds.push_back(std::make_unique<PieceFeed>(slices, constants[k], "P" + std::to_string(k)));
    }
    // Each thread feeds every piece whose number falls to it, in chunks of
    // random sizes (odd ones too), the pieces of different threads at once.
    std::vector<std::thread> threads;
    for (int t = 0; t < c.threads; ++t) {
      threads.emplace_back([&, t, seed = random()] {
        std::mt19937 chunks(seed);
        for (std::size_t k = t; k < pieces.size(); k += c.threads) {
          std::size_t at = 0;
          while (at < pieces[k].size()) {
            std::size_t n = std::min<std::size_t>(pieces[k].size() - at, 1 + chunks() % 100000);
            feeds[k]->Take(pieces[k].data() + at, n);
            at += n;
          }
          feeds[k]->End();
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(slices.Error(), 0);
    EXPECT_FALSE(slices.OutOfSpace());
    for (uint32_t e = 0; e < c.slices; ++e) {
      SCOPED_TRACE("slice " + std::to_string(e));
      std::vector<uint8_t> held(slice_size, 0);
      int16_t error = 0;
      HandleReadAt(handles[e], par2::kRecoveryDataOffset, held.data(), slice_size, error);
      EXPECT_EQ(held, ReferenceSlice(pieces, constants, e, slice_size));
    }
    for (std::size_t k = 0; k < feeds.size(); ++k) {
      EXPECT_TRUE(feeds[k]->Ended());
      EXPECT_FALSE(feeds[k]->Overflowed());
      EXPECT_EQ(feeds[k]->File().length, pieces[k].size());
      EXPECT_EQ(feeds[k]->File().whole, Md5Of(pieces[k].data(), pieces[k].size()));
    }
    for (int handle : handles) {
      int16_t error = 0;
      HandleClose(handle, error);
    }
  }
}

TEST(RecoverySlices, AFileLongerThanItsSliceAddsNothingAndIsNoticed) {
  NeedDigests();
  TestDir dir;
  int16_t error = 0;
  int handle = HandleCreate(dir / "V0", 0, error);
  SliceAccumulator slices({handle}, par2::kRecoveryDataOffset, 8);
  PieceFeed feed(slices, gf16::InputConstant(0), "P");
  const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  feed.Take(bytes, sizeof bytes);
  feed.End();
  EXPECT_TRUE(feed.Overflowed());
  uint8_t held[80] = {};
  EXPECT_EQ(HandleReadAt(handle, 0, held, sizeof held, error), 0u);
  HandleClose(handle, error);
}

TEST(RecoverySlices, EachPiecesConstantIsByItsRankInTheOrderOfFileIds) {
  NeedDigests();
  std::vector<PlannedPiece> pieces;
  for (const char* name : {"A.1", "A.2", "A.3", "A.4", "A.5"}) {
    PlannedPiece piece;
    piece.name = name;
    piece.length = 4000 + pieces.size();
    piece.first_bytes = Md5Of(name, 3);
    pieces.push_back(piece);
  }
  std::vector<uint32_t> ranks = SliceRanks(pieces);
  std::vector<par2::InputFile> files;
  for (const PlannedPiece& piece : pieces) {
    par2::InputFile file;
    file.name = piece.name;
    file.length = piece.length;
    file.first_bytes = piece.first_bytes;
    files.push_back(file);
  }
  par2::SortByFileId(files);
  std::vector<uint32_t> sorted_ranks = ranks;
  std::sort(sorted_ranks.begin(), sorted_ranks.end());
  EXPECT_EQ(sorted_ranks, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
  for (std::size_t k = 0; k < pieces.size(); ++k)
    EXPECT_EQ(files[ranks[k]].name, pieces[k].name) << k;
  // The order is by ID, not by name: these names are not all in place.
  EXPECT_NE(ranks, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
}

TEST(RecoverySlices, AnInputSlicesFactorsArePowersOfItsConstant) {
  for (uint16_t constant : {uint16_t{1}, uint16_t{2}, gf16::InputConstant(99)}) {
    std::vector<uint16_t> factors = SliceAccumulator::FactorsFor(constant, 6);
    for (uint32_t e = 0; e < factors.size(); ++e)
      EXPECT_EQ(factors[e], gf16::Power(constant, e)) << constant << "^" << e;
  }
}

}  // namespace
}  // namespace vorn
