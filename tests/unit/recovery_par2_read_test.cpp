// Reading a recovery set back: packets found anywhere in a file, the
// critical ones checked, a damaged or cut file left out while the set
// comes from the others, and a set par2 made read as par2 wrote it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fileio_test_dir.h"
#include "vorn/manifest/md5.h"
#include "vorn/recovery/par2_read.h"

namespace vorn::par2 {
namespace {

using testing::TestDir;

std::string Le(uint64_t value, int bytes) {
  std::string out;
  for (int k = 0; k < bytes; ++k) out += static_cast<char>(value >> (8 * k));
  return out;
}

std::string Text(const Md5Digest& digest) {
  return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

Md5Digest Md5Text(const std::string& bytes) {
  return Md5Of(bytes.data(), bytes.size());
}

std::string Packet(const std::string& set_id, std::string_view type, const std::string& body) {
  std::string tail = set_id + std::string(type) + body;
  return std::string(kMagic) + Le(kHeaderBytes + body.size(), 8) + Text(Md5Text(tail)) + tail;
}

// A set of named files, one slice each, with the packets of its files.
struct HandMade {
  uint64_t slice = 0;
  std::vector<std::string> names, data, ids;
  std::string set_id, critical;

  // With `slice_size`, the main packet records that one instead.
  explicit HandMade(std::vector<std::pair<std::string, std::string>> files,
                    uint64_t slice_size = 0) {
    for (auto& [name, bytes] : files) {
      names.push_back(name);
      data.push_back(bytes);
      slice = std::max<uint64_t>(slice, (bytes.size() + 3) / 4 * 4);
      ids.push_back(Text(Md5Text("id of " + name)));
    }
    if (slice_size != 0) slice = slice_size;
    std::string main = Le(slice, 8) + Le(names.size(), 4);
    for (const std::string& id : ids) main += id;
    set_id = Text(Md5Text(main));
    critical = Packet(set_id, kMainType, main);
    for (std::size_t k = 0; k < names.size(); ++k) {
      std::string name = names[k];
      name.resize((name.size() + 3) / 4 * 4, '\0');
      critical += Packet(
          set_id, kFileDescriptionType,
          ids[k] + Text(Md5Text(data[k])) + Text(Md5Text(data[k])) + Le(data[k].size(), 8) + name);
      critical += Packet(set_id, kSliceChecksumType,
                         ids[k] + Text(Md5Text("slice " + names[k])) + Le(1000 + k, 4));
    }
    critical += Packet(set_id, kCreatorType, std::string("made by hand", 12));
  }

  std::string Slice(uint32_t exponent) const {
    return Packet(set_id, kRecoverySliceType,
                  Le(exponent, 4) + std::string(slice, static_cast<char>('a' + exponent)));
  }
};

void ExpectSlices(const ReadSet& read, const std::vector<std::string>& paths,
                  const std::vector<std::pair<uint32_t, std::size_t>>& expected, uint64_t slice) {
  ASSERT_EQ(read.slices.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(read.slices[k].exponent, expected[k].first);
    EXPECT_EQ(read.slices[k].file, expected[k].second);
    // The offset is that of the data: the slice's bytes, and the file goes
    // on with whatever follows the packet.
    std::ifstream in(paths[read.slices[k].file], std::ios::binary);
    in.seekg(read.slices[k].offset);
    std::string data(slice, '\0');
    in.read(data.data(), static_cast<std::streamsize>(slice));
    EXPECT_EQ(data, std::string(slice, static_cast<char>('a' + expected[k].first)));
  }
}

TEST(Par2Read, PacketsAnywhereGiveTheSetAndItsSlices) {
  TestDir dir;
  HandMade set({{"B.2", std::string(1001, 'q')}, {"B.1", std::string(998, 'r')}});
  // The index; a volume with its slice first, as vorn writes them; one with
  // the critical packets first and bytes between packets.
  std::vector<std::string> paths = {
      dir.Write("B.par2", set.critical),
      dir.Write("B.vol0+1.par2", set.Slice(0) + set.critical),
      dir.Write("B.vol1+2.par2", set.critical + "junk" + set.Slice(1) + set.Slice(2) + "end"),
  };
  ReadSet read = ReadRecoveryFiles(paths);
  ASSERT_TRUE(read.described);
  EXPECT_EQ(read.parsed, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(Text(read.set_id), set.set_id);
  EXPECT_EQ(read.set.slice_size, 1004u);
  ASSERT_EQ(read.set.files.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    const InputFile& file = read.set.files[k];
    EXPECT_EQ(file.name, set.names[k]);
    EXPECT_EQ(file.length, set.data[k].size());
    EXPECT_EQ(file.whole, Md5Text(set.data[k]));
    EXPECT_EQ(Text(file.slice), Text(Md5Text("slice " + set.names[k])));
    EXPECT_EQ(file.slice_crc, 1000 + k);
  }
  ExpectSlices(read, paths, {{0, 1}, {1, 2}, {2, 2}}, set.slice);
  // The creator is kept, so that a file of the set made again (by any
  // version of vorn) carries the creator the set's other files do.
  EXPECT_EQ(read.set.creator, std::string("made by hand", 12));
  std::string again = CriticalPackets(read.set);
  EXPECT_EQ(again.substr(again.size() - 12), read.set.creator);
}

TEST(Par2Read, ADamagedOrCutFileIsLeftOutAndTheOthersDescribeTheSet) {
  HandMade set({{"C.1", std::string(500, 'x')}, {"C.2", std::string(40, 'y')}});
  std::string damaged_main = set.critical;
  damaged_main[kHeaderBytes + 3] ^= 1;  // the slice size, under the packet's MD5
  std::string volume = set.Slice(0) + set.critical;
  struct Case {
    const char* label;
    std::string index, volume;
    std::vector<bool> parsed;
    bool described;
    std::size_t slices;
  } cases[] = {
      {"a damaged main packet in the index", damaged_main, volume, {false, true}, true, 1},
      {"a cut volume", set.critical, volume.substr(0, 300), {true, false}, true, 0},
      {"a slice of another size",
       set.critical,
       Packet(set.set_id, kRecoverySliceType, Le(0, 4) + "abcd") + set.critical,
       {true, false},
       true,
       0},
      {"no packet at all", std::string(64, '\0'), volume, {false, true}, true, 1},
      {"both damaged",
       damaged_main,
       volume.substr(0, volume.size() - 10),
       {false, false},
       false,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestDir dir;
    std::vector<std::string> paths = {dir.Write("C.par2", c.index),
                                      dir.Write("C.vol0+1.par2", c.volume)};
    ReadSet read = ReadRecoveryFiles(paths);
    EXPECT_EQ(read.parsed, c.parsed);
    EXPECT_EQ(read.described, c.described);
    EXPECT_EQ(read.slices.size(), c.slices);
    if (c.described) {
      EXPECT_EQ(read.set.files.size(), 2u);
    }
  }
  // A file that is not there is not parsed either.
  TestDir dir;
  ReadSet read = ReadRecoveryFiles({dir / "gone.par2"});
  EXPECT_EQ(read.parsed, std::vector<bool>{false});
  EXPECT_FALSE(read.described);
}

TEST(Par2Read, AMainPacketPastWhatASetOfThePiecesCanBeDescribesNothing) {
  // A set whose slices are larger than its largest file would have a
  // rebuild make and write slices that long however short the pieces (past
  // 2^63 its offsets overflow); one of more files than PAR2's input slices
  // has files with no constant.
  std::vector<std::pair<std::string, std::string>> many;
  for (uint32_t k = 0; k <= kMostInputSlices; ++k)
    many.push_back({"M." + std::to_string(k), "abcd"});
  struct Case {
    const char* label;
    HandMade set;
    bool described;
  } cases[] = {
      {"the largest file's slice", HandMade({{"A.1", std::string(998, 'a')}}, 1000), true},
      {"a slice 4 bytes longer", HandMade({{"A.1", std::string(998, 'a')}}, 1004), false},
      {"a slice of 2^62", HandMade({{"A.1", "abc"}}, uint64_t{1} << 62), false},
      {"a slice of 2^63", HandMade({{"A.1", "abc"}}, uint64_t{1} << 63), false},
      {"a slice of 2^64 - 4", HandMade({{"A.1", "abc"}}, ~uint64_t{3}), false},
      {"one file more than PAR2's input slices", HandMade(many), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestDir dir;
    ReadSet read = ReadRecoveryFiles({dir.Write("A.par2", c.set.critical)});
    EXPECT_EQ(read.described, c.described);
    if (c.described) {
      EXPECT_EQ(read.set.slice_size, c.set.slice);
    }
  }
}

TEST(Par2Read, ASetPar2MadeIsReadAsItWroteIt) {
  // Run by the shell, as a user runs it: where none runs it (under wine),
  // there is nothing to read.
  if (std::system("par2 -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "par2 is not installed here";
  TestDir dir;
  std::vector<std::string> names = {"P.1", "P.2", "P.3"};
  std::vector<std::string> data = {std::string(4000, 'a'), std::string(4200, 'b'),
                                   std::string(4100, 'c')};
  for (std::size_t k = 0; k < 3; ++k) dir.Write(names[k], data[k]);
  std::string command = "cd '" + dir.Path() +
                        "' && par2 create -q -q -s4200 -c3 -n3 -u P.par2 P.1 P.2 P.3"
                        " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::vector<std::string> paths = {dir / "P.par2", dir / "P.vol0+1.par2", dir / "P.vol1+1.par2",
                                    dir / "P.vol2+1.par2"};
  ReadSet read = ReadRecoveryFiles(paths);
  ASSERT_TRUE(read.described);
  EXPECT_EQ(read.parsed, std::vector<bool>(4, true));
  EXPECT_EQ(read.set.slice_size, 4200u);
  ASSERT_EQ(read.set.files.size(), 3u);
  std::vector<std::string> read_names;
  for (const InputFile& file : read.set.files) {
    read_names.push_back(file.name);
    std::size_t k = static_cast<std::size_t>(file.name[2] - '1');
    EXPECT_EQ(file.length, data[k].size());
    EXPECT_EQ(file.whole, Md5Text(data[k]));
  }
  std::sort(read_names.begin(), read_names.end());
  EXPECT_EQ(read_names, names);
  // Volume e (paths[e + 1]) holds slice e.
  ASSERT_EQ(read.slices.size(), 3u);
  for (const FoundSlice& slice : read.slices) EXPECT_EQ(slice.file, slice.exponent + 1);
}

}  // namespace
}  // namespace vorn::par2
