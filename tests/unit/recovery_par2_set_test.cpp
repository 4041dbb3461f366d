// The recovery set's packets and names, held to par2 0.8.1 where it is
// installed: its packets for the same pieces equal vorn's byte for byte (the
// creator aside), its recovery slices equal the reference encoder's, and a
// set vorn writes verifies and repairs with it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fileio_test_dir.h"
#include "package_version.h"
#include "recovery_reference.h"
#include "vorn/manifest/sha256.h"
#include "vorn/recovery/input_hasher.h"
#include "vorn/recovery/par2_set.h"

namespace vorn::par2 {
namespace {

using testing::ReadPacket;
using testing::ReferenceRecoverySlice;
using testing::SplitPackets;
using testing::TestDir;

std::string ReadWhole(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string DigestBytes(const Md5Digest& digest) {
  return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

uint32_t ExponentOf(const ReadPacket& packet) {
  const std::string& w = packet.whole;
  return static_cast<uint32_t>(static_cast<uint8_t>(w[64]) | static_cast<uint8_t>(w[65]) << 8 |
                               static_cast<uint8_t>(w[66]) << 16 |
                               static_cast<uint32_t>(static_cast<uint8_t>(w[67])) << 24);
}

// Whether `command`, run by the shell in `dir` with its output dropped,
// exits with 0.
bool RunsIn(const std::string& dir, const std::string& command) {
  return std::system(("cd '" + dir + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
}

bool Par2Here() {
  static const bool here = std::system("par2 -V >/dev/null 2>&1") == 0;
  return here;
}

TEST(RecoveryPar2Set, SliceSizeIsTheLargestRoundedUpToFour) {
  const std::pair<uint64_t, uint64_t> cases[] = {{0, 4},
                                                 {1, 4},
                                                 {4, 4},
                                                 {5, 8},
                                                 {16383, 16384},
                                                 {20000, 20000},
                                                 {(1ULL << 32) + 1, (1ULL << 32) + 4}};
  for (auto [largest, size] : cases) EXPECT_EQ(SliceSizeFor(largest), size) << largest;
}

// The names par2 0.8.1 gave `par2 create -u -n C -c C` (one slice per
// volume), the first, second and last of each count.
TEST(RecoveryPar2Set, FileNamesAsPar2NamesThem) {
  struct Case {
    uint32_t count, exponent;
    const char* name;
  };
  const Case cases[] = {
      {1, 0, "A.vol0+1.par2"},       {3, 0, "A.vol0+1.par2"},       {3, 1, "A.vol1+1.par2"},
      {3, 2, "A.vol2+1.par2"},       {9, 0, "A.vol0+1.par2"},       {9, 8, "A.vol8+1.par2"},
      {10, 0, "A.vol00+1.par2"},     {10, 1, "A.vol01+1.par2"},     {10, 9, "A.vol09+1.par2"},
      {11, 0, "A.vol00+1.par2"},     {11, 10, "A.vol10+1.par2"},    {99, 0, "A.vol00+1.par2"},
      {99, 98, "A.vol98+1.par2"},    {100, 0, "A.vol000+1.par2"},   {100, 1, "A.vol001+1.par2"},
      {100, 99, "A.vol099+1.par2"},  {101, 0, "A.vol000+1.par2"},   {101, 100, "A.vol100+1.par2"},
      {1000, 0, "A.vol0000+1.par2"}, {1000, 1, "A.vol0001+1.par2"}, {1000, 999, "A.vol0999+1.par2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VolumeFileName("A", c.exponent, c.count), c.name) << c.count << " " << c.exponent;
  EXPECT_EQ(IndexFileName("big.x"), "big.x.par2");
}

// Pieces of random bytes, hashed as the split hashes them.
struct Pieces {
  std::vector<std::string> names;
  std::vector<std::string> bytes;  // in the order of `names`
  RecoverySet set;

  explicit Pieces(const std::vector<std::size_t>& lengths) {
    std::mt19937 random(static_cast<unsigned>(lengths.size() * 7919 + lengths[0]));
    uint64_t largest = 0;
    for (std::size_t k = 0; k < lengths.size(); ++k) {
      names.push_back("p." + std::to_string(100 + k).substr(1));
      std::string b(lengths[k], '\0');
      for (char& c : b) c = static_cast<char>(random());
      bytes.push_back(b);
      largest = std::max<uint64_t>(largest, lengths[k]);
    }
    set.slice_size = SliceSizeFor(largest);
    InputFileHasher hasher;
    for (std::size_t k = 0; k < names.size(); ++k) {
      for (std::size_t at = 0; at < bytes[k].size(); at += 1000)
        hasher.Update(bytes[k].data() + at, std::min<std::size_t>(1000, bytes[k].size() - at));
      set.files.push_back(hasher.Finish(names[k], set.slice_size));
    }
    SortByFileId(set.files);
  }

  void WriteTo(const TestDir& dir, const std::string& sub) const {
    for (std::size_t k = 0; k < names.size(); ++k) dir.Write(sub + "/" + names[k], bytes[k]);
  }

  // The pieces' bytes in the set's order.
  std::vector<std::string> InSetOrder() const {
    std::vector<std::string> ordered;
    for (const InputFile& file : set.files)
      for (std::size_t k = 0; k < names.size(); ++k)
        if (names[k] == file.name) ordered.push_back(bytes[k]);
    return ordered;
  }

  std::string NameList() const {
    std::string list;
    for (const std::string& name : names) list += " " + name;
    return list;
  }

  // The whole recovery slice packet of `exponent`, from the reference
  // encoder's data and the writer's head.
  std::string RecoveryPacket(uint32_t exponent) const {
    std::string data = ReferenceRecoverySlice(InSetOrder(), set.slice_size, exponent);
    Md5 hash;
    BeginRecoverySliceHash(set, exponent, hash);
    hash.Update(data.data(), data.size());
    return RecoverySliceHead(set, exponent, hash.Finish()) + data;
  }
};

// One piece shorter than 16 KiB, pieces of lengths not a multiple of 4, and
// the largest a multiple of 4 that fills its slice (no padding) or not.
const std::vector<std::vector<std::size_t>> kSets = {
    {20000, 5001, 17003},
    {16385, 3, 16384, 1},
};

class RecoveryPar2Reference : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string what, why;
    if (!Sha256Available(what, why)) GTEST_SKIP() << what << ": " << why;
  }
};

TEST_F(RecoveryPar2Reference, CriticalPacketsInTheirOrder) {
  Pieces pieces({20000, 5001, 17003, 7});
  const RecoverySet& set = pieces.set;
  std::vector<ReadPacket> packets = SplitPackets(CriticalPackets(set));
  std::size_t n = set.files.size();
  ASSERT_EQ(packets.size(), 2 * n + 2);
  const std::string set_id = DigestBytes(SetId(set));
  for (const ReadPacket& packet : packets) {
    EXPECT_EQ(packet.whole.size() % 4, 0u);
    EXPECT_EQ(packet.whole.substr(32, 16), set_id);
    std::string hashed = packet.whole.substr(32);
    EXPECT_EQ(packet.whole.substr(16, 16), DigestBytes(Md5Of(hashed.data(), hashed.size())));
  }
  // Main first, naming the files in the order of their IDs, as 16-byte
  // little-endian numbers; then the descriptions and the checksums in that
  // order; the creator, naming vorn as --version does, last.
  ASSERT_EQ(packets[0].type, kMainType);
  std::string main = packets[0].Body();
  EXPECT_EQ(set_id, DigestBytes(Md5Of(main.data(), main.size())));
  for (std::size_t k = 0; k < n; ++k) {
    std::string id = main.substr(12 + 16 * k, 16);
    EXPECT_EQ(id, DigestBytes(FileId(set.files[k])));
    if (k > 0) {
      std::string before = main.substr(12 + 16 * (k - 1), 16);
      EXPECT_TRUE(std::string(before.rbegin(), before.rend()) <
                  std::string(id.rbegin(), id.rend()));
    }
    EXPECT_EQ(packets[1 + k].type, kFileDescriptionType);
    EXPECT_EQ(packets[1 + k].Body().substr(0, 16), id);
    EXPECT_EQ(packets[1 + n + k].type, kSliceChecksumType);
    EXPECT_EQ(packets[1 + n + k].Body().substr(0, 16), id);
  }
  EXPECT_EQ(packets.back().type, kCreatorType);
  std::string creator = packets.back().Body();
  EXPECT_EQ(creator.substr(0, creator.find_last_not_of('\0') + 1),
            std::string("vorn ") + PACKAGE_VERSION_TEXT);
}

TEST_F(RecoveryPar2Reference, PacketsAndSlicesEqualPar2s) {
  if (!Par2Here()) GTEST_SKIP() << "par2 is not installed here";
  for (const std::vector<std::size_t>& lengths : kSets) {
    SCOPED_TRACE(lengths.size());
    TestDir dir;
    Pieces pieces(lengths);
    pieces.WriteTo(dir, "ref");
    ASSERT_TRUE(RunsIn(dir / "ref", "par2 create -s" + std::to_string(pieces.set.slice_size) +
                                        " -c3 -n3 -u R.par2" + pieces.NameList()));
    std::set<std::string> theirs;
    std::map<uint32_t, std::string> recovery;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "ref")) {
      if (entry.path().extension() != ".par2") continue;
      for (const ReadPacket& packet : SplitPackets(ReadWhole(entry.path().string()))) {
        if (packet.type == kRecoverySliceType)
          recovery[ExponentOf(packet)] = packet.whole;
        else if (packet.type != kCreatorType)
          theirs.insert(packet.whole);
      }
    }
    std::set<std::string> ours;
    for (const ReadPacket& packet : SplitPackets(CriticalPackets(pieces.set)))
      if (packet.type != kCreatorType) ours.insert(packet.whole);
    EXPECT_EQ(ours.size(), 1 + 2 * lengths.size());
    EXPECT_EQ(ours, theirs);
    ASSERT_EQ(recovery.size(), 3u);
    for (const auto& [exponent, packet] : recovery)
      EXPECT_TRUE(pieces.RecoveryPacket(exponent) == packet) << "exponent " << exponent;
  }
}

// vorn's own set: the index of the critical packets alone, and each volume
// its recovery slice packet (data at kRecoveryDataOffset), then the
// critical packets. par2 verifies it, and repairs a deleted and a changed
// piece from it.
TEST_F(RecoveryPar2Reference, Par2VerifiesAndRepairsVornsSet) {
  if (!Par2Here()) GTEST_SKIP() << "par2 is not installed here";
  for (const std::vector<std::size_t>& lengths : kSets) {
    SCOPED_TRACE(lengths.size());
    TestDir dir;
    Pieces pieces(lengths);
    pieces.WriteTo(dir, "own");
    const std::string critical = CriticalPackets(pieces.set);
    dir.Write("own/" + IndexFileName("S"), critical);
    const uint32_t count = 3;
    for (uint32_t e = 0; e < count; ++e) {
      std::string volume = pieces.RecoveryPacket(e);
      ASSERT_EQ(volume.size(), VolumeCriticalOffset(pieces.set.slice_size));
      EXPECT_EQ(volume.substr(kRecoveryDataOffset),
                ReferenceRecoverySlice(pieces.InSetOrder(), pieces.set.slice_size, e));
      dir.Write("own/" + VolumeFileName("S", e, count), volume + critical);
    }
    EXPECT_TRUE(RunsIn(dir / "own", "par2 verify S.par2"));

    std::filesystem::remove(dir / ("own/" + pieces.names[0]));
    std::string changed = pieces.bytes[1];
    changed[changed.size() / 2] ^= 0x5A;
    dir.Write("own/" + pieces.names[1], changed);
    EXPECT_FALSE(RunsIn(dir / "own", "par2 verify S.par2"));
    EXPECT_TRUE(RunsIn(dir / "own", "par2 repair S.par2"));
    for (std::size_t k = 0; k < pieces.names.size(); ++k)
      EXPECT_TRUE(ReadWhole(dir / ("own/" + pieces.names[k])) == pieces.bytes[k])
          << pieces.names[k];
  }
}

}  // namespace
}  // namespace vorn::par2
