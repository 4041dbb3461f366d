// The rebuild: every combination of up to three lost pieces among five,
// from recovery slices made by a plain encoder, on one thread and several,
// with regions that cross and a singular first choice of slices.
#include <gtest/gtest.h>

#include <random>

#include "fileio_test_dir.h"
#include "vorn/fileio/handles.h"
#include "vorn/recovery/gf16.h"
#include "vorn/recovery/rebuild.h"
#include "vorn/recovery/solver.h"

namespace vorn::recovery {
namespace {

using testing::ReadAll;
using testing::TestDir;

// Recovery slice `exponent` of the slices (each zero-padded to `size`), word
// by word as the PAR2 format defines it, with the plain multiply-add.
std::string Encode(const std::vector<std::string>& data, const std::vector<uint32_t>& places,
                   uint32_t exponent, std::size_t size) {
  std::string sum(size, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) {
    std::string padded = data[i];
    padded.resize(size, '\0');
    gf16::MultiplyAddPortable(gf16::Power(gf16::InputConstant(places[i]), exponent),
                              reinterpret_cast<const uint8_t*>(padded.data()),
                              reinterpret_cast<uint8_t*>(sum.data()), size);
  }
  return sum;
}

uint32_t PlaceOfPower(uint32_t n) {
  for (uint32_t place = 0;; ++place)
    if (gf16::InputConstant(place) == gf16::Exp2(n)) return place;
}

struct Set {
  std::vector<std::string> data;
  std::vector<uint32_t> places;
  std::vector<uint32_t> exponents;
  std::size_t slice = 0;
};

// Rebuilds the pieces `lost` of the set from the others and its recovery
// slices (files of their own, each after a few bytes of another kind), and
// checks each rebuilt file equals the piece.
void RebuildAndCompare(const Set& set, const std::vector<std::size_t>& lost, int threads,
                       bool took_others) {
  TestDir dir;
  std::vector<uint32_t> lost_places;
  for (std::size_t k : lost) lost_places.push_back(set.places[k]);
  Solution solution = Solve(lost_places, set.exponents);
  ASSERT_EQ(solution.solved, Solved::kYes);
  EXPECT_EQ(solution.took_others, took_others);
  RebuildJob job;
  job.slice_size = set.slice;
  job.threads = threads;
  job.inverse = solution.inverse;
  for (std::size_t k = 0; k < set.data.size(); ++k) {
    std::string name = "piece." + std::to_string(k);
    bool gone = std::find(lost.begin(), lost.end(), k) != lost.end();
    // A lost piece's file holds other bytes: the rebuild never reads it.
    dir.Write(name, gone ? std::string(set.data[k].size(), 'x') : set.data[k]);
    if (!gone)
      job.good.push_back({dir / name, set.places[k], static_cast<int64_t>(set.data[k].size())});
  }
  for (uint32_t e : solution.exponents) {
    std::string name = "vol" + std::to_string(e);
    dir.Write(name,
              "head" + std::to_string(e) + Encode(set.data, set.places, e, set.slice) + "tail");
    job.chosen.push_back({dir / name, static_cast<int64_t>(4 + std::to_string(e).size()), e});
  }
  std::vector<int> handles;
  for (std::size_t k : lost) {
    int16_t error = 0;
    int handle = HandleCreate(dir / ("rebuilt." + std::to_string(k)), 0, error);
    ASSERT_EQ(error, 0);
    handles.push_back(handle);
    job.lost.push_back({handle, set.places[k], static_cast<int64_t>(set.data[k].size())});
  }
  int polls = 0;
  EXPECT_EQ(Rebuild(job, [&] { ++polls; }), 0);
  for (std::size_t c = 0; c < lost.size(); ++c) {
    int16_t error = 0;
    HandleClose(handles[c], error);
    EXPECT_EQ(ReadAll(dir / ("rebuilt." + std::to_string(lost[c]))), set.data[lost[c]])
        << "piece " << lost[c];
  }
}

Set RandomSet(const std::vector<std::size_t>& lengths, std::vector<uint32_t> places,
              std::vector<uint32_t> exponents, uint32_t seed) {
  std::mt19937 random(seed);
  Set set;
  for (std::size_t length : lengths) {
    std::string bytes(length, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    set.data.push_back(bytes);
    set.slice = std::max(set.slice, (length + 3) / 4 * 4);
  }
  set.places = std::move(places);
  set.exponents = std::move(exponents);
  return set;
}

TEST(Rebuild, EveryCombinationOfUpToThreeLostPiecesComesBack) {
  // Slices of a few regions each, the last region short, the pieces of
  // odd lengths below the slice.
  std::size_t region = RegionBytes(3);
  Set set = RandomSet({2 * region + 1001, 2 * region + 3003, 123, 2 * region + 2, 2 * region},
                      {0, 1, 2, 3, 4}, {0, 1, 2}, 7);
  for (int threads : {1, 4}) {
    for (std::size_t a = 0; a < 5; ++a) {
      SCOPED_TRACE(::testing::Message() << "threads " << threads << " first " << a);
      RebuildAndCompare(set, {a}, threads, false);
      for (std::size_t b = a + 1; b < 5; ++b) {
        RebuildAndCompare(set, {a, b}, threads, false);
        for (std::size_t c = b + 1; c < 5; ++c) RebuildAndCompare(set, {a, b, c}, threads, false);
      }
    }
  }
}

TEST(Rebuild, ASingularFirstChoiceRebuildsFromOtherSlices) {
  // The constants 2^1 and 2^256 lost together: recovery slices 0 and 257
  // give a singular system, 0 and 1 do not.
  uint32_t b = PlaceOfPower(256);
  Set set = RandomSet({5000, 4998, 4097, 10}, {0, 5, b, 9}, {0, 257, 1}, 11);
  RebuildAndCompare(set, {0, 2}, 2, true);
}

TEST(Rebuild, AShortRecoveryFileIsAReadFault) {
  TestDir dir;
  RebuildJob job;
  job.slice_size = 4096;
  job.inverse = {1};
  dir.Write("vol0", std::string(100, 'a'));
  job.chosen.push_back({dir / "vol0", 0, 0});
  int16_t error = 0;
  int handle = HandleCreate(dir / "out", 0, error);
  job.lost.push_back({handle, 0, 4096});
  EXPECT_EQ(Rebuild(job, [] {}), kReadFault);
  HandleClose(handle, error);
}

}  // namespace
}  // namespace vorn::recovery
