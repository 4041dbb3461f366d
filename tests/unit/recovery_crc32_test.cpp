// CRC-32 as PAR2 defines it: known check values, continuation over parts,
// and the run of zeros a padded slice ends with.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "vorn/recovery/crc32.h"

namespace vorn {
namespace {

TEST(RecoveryCrc32, KnownValues) {
  struct Case {
    std::string bytes;
    uint32_t crc;
  };
  const Case cases[] = {
      {"", 0x00000000},
      {"123456789", 0xCBF43926},  // the check value of CRC-32
      {"a", 0xE8B7BE43},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339},
      {std::string(32, '\0'), 0x190A55AD},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Crc32Update(0, c.bytes.data(), c.bytes.size()), c.crc) << c.bytes.size();
}

TEST(RecoveryCrc32, ContinuesOverPartsAndZeros) {
  std::mt19937 random(30);
  std::string bytes(10007, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  const uint32_t whole = Crc32Update(0, bytes.data(), bytes.size());
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8},
                          std::size_t{4099}, bytes.size()}) {
    uint32_t crc = Crc32Update(0, bytes.data(), cut);
    EXPECT_EQ(Crc32Update(crc, bytes.data() + cut, bytes.size() - cut), whole) << cut;
  }
  for (uint64_t zeros : {0, 1, 3, 8, 4095, 4096, 4097, 20011}) {
    std::string padded = bytes + std::string(zeros, '\0');
    EXPECT_EQ(Crc32Zeros(whole, zeros), Crc32Update(0, padded.data(), padded.size())) << zeros;
    EXPECT_EQ(Crc32Zeros(0, zeros), Crc32Update(0, padded.data() + bytes.size(), zeros)) << zeros;
  }
}

}  // namespace
}  // namespace vorn
