// CRC-32 as PAR2 defines it: known check values, continuation over parts,
// and the run of zeros a padded slice ends with; the folding CRC's
// multipliers, and every faster way held to the table one.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "vorn/recovery/crc32.h"
#include "vorn/recovery/crc32_constants.h"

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

// The CRC register of a message of one 1 bit followed by zeros is x^n mod
// P, n being the bits from that bit to the end plus the register's 32: so
// the table CRC, started from a zero register, checks every power. And the
// Barrett quotient q of x^64 by P is the one for which q * P is x^64 plus
// a remainder of degree below 32.
TEST(RecoveryCrc32, MultipliersArePowersOfXModP) {
  for (uint64_t n = 0; n < 32; ++n) EXPECT_EQ(crc32::XPowerModP(n), 0x80000000u >> n) << n;
  for (uint64_t n = 32; n < 1200; ++n) {
    // Bit b of a byte is its (b+1)-th from the end: n = 8 * zeros + 39 - b.
    const int bit = static_cast<int>((39 - n % 8) % 8);
    std::string message(1 + (n + bit - 39) / 8, '\0');
    message[0] = static_cast<char>(1 << bit);
    const uint32_t from_zero = ~Crc32UpdateTable(~0u, message.data(), message.size());
    EXPECT_EQ(crc32::XPowerModP(n), from_zero) << n;
  }
  const uint64_t quotient = crc32::Reflect(crc32::BarrettQuotient(), 33);
  const uint64_t p = crc32::Reflect(crc32::kPolynomial33, 33);
  EXPECT_EQ(quotient >> 32, 1u);
  uint64_t low_product = 0;  // bits 0..63 of q * P; bit 64 is x^32 * x^32
  for (int i = 0; i < 33; ++i)
    if ((quotient >> i) & 1) low_product ^= p << i;
  EXPECT_EQ(low_product >> 32, 0u) << std::hex << low_product;
}

// Every way of this processor against the table one, on the same seeded
// bytes: lengths across the fold's 16- and 64-byte steps at every start
// alignment, random lengths to a few KiB and a few hundred KiB, random
// CRCs to continue from and random points to continue at.
TEST(RecoveryCrc32, EveryKernelIsTheTableCrc) {
  const std::vector<Crc32Kernel> kernels = Crc32Kernels();
  ASSERT_STREQ(kernels.front().name, "table");
  if (kernels.size() == 1) GTEST_SKIP() << "this processor has only the table CRC";
  std::mt19937_64 random(30);
  std::vector<uint8_t> bytes((400 << 10) + 64);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  auto check = [&](std::size_t start, std::size_t length) {
    const uint8_t* at = bytes.data() + start;
    const auto crc = static_cast<uint32_t>(random());
    const std::size_t cut = length == 0 ? 0 : random() % (length + 1);
    const uint32_t expected = Crc32UpdateTable(crc, at, length);
    for (const Crc32Kernel& k : kernels) {
      ASSERT_EQ(k.function(crc, at, length), expected) << k.name << " " << start << "+" << length;
      ASSERT_EQ(k.function(k.function(crc, at, cut), at + cut, length - cut), expected)
          << k.name << " " << start << "+" << length << " cut at " << cut;
    }
    ASSERT_EQ(Crc32Update(crc, at, length), expected) << start << "+" << length;
  };
  const std::size_t edges[] = {0,  1,  15,  16,  17,  31,  48,  63,  64, 65,
                               79, 80, 127, 128, 129, 192, 255, 256, 257};
  for (std::size_t start = 0; start < 64; ++start) {
    for (std::size_t length : edges) check(start, length);
    for (int i = 0; i < 16; ++i) check(start, random() % 4097);
    check(start, (100 << 10) + random() % (300 << 10));
  }
}

TEST(RecoveryCrc32, ZerosAreZeroBytes) {
  std::vector<uint8_t> zeros((64 << 20) + 1);
  std::mt19937 random(30);
  const uint64_t counts[] = {0,
                             1,
                             2,
                             15,
                             16,
                             17,
                             63,
                             64,
                             65,
                             127,
                             128,
                             129,
                             4095,
                             4096,
                             4097,
                             (1 << 20) - 1,
                             1 << 20,
                             64 << 20,
                             (64 << 20) + 1};
  for (uint64_t count : counts) {
    const uint32_t crc = count % 2 == 0 ? 0 : static_cast<uint32_t>(random());
    EXPECT_EQ(Crc32Zeros(crc, count), Crc32UpdateTable(crc, zeros.data(), count)) << count;
  }
  // Past any buffer: zeros in two runs are zeros in one.
  for (uint64_t count : {uint64_t{1} << 40, (uint64_t{1} << 63) + 12345, ~uint64_t{0}}) {
    const auto crc = static_cast<uint32_t>(random());
    const uint64_t first = count / 3;
    EXPECT_EQ(Crc32Zeros(Crc32Zeros(crc, first), count - first), Crc32Zeros(crc, count)) << count;
  }
}

}  // namespace
}  // namespace vorn
