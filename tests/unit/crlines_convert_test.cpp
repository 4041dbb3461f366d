// crlines' conversion: fixed cases, every cut into two blocks, and a seeded differential run of
// the fast converter against the plain byte-at-a-time model.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "crlines/convert.h"
#include "crlines_model.h"

namespace crlines {
namespace {

using testing::ConvertInBlocks;
using testing::PlainConversion;

struct Case {
  const char* name;
  std::string input;
  std::string output;
};

// Long enough to pass through the sixteen-byte copy and its byte-by-byte tail.
const std::string kLong(37, 'x');

const Case kCases[] = {
    {"empty", "", ""},
    {"CR LF lines", "one\r\ntwo\r\n", "one\rtwo\r"},
    {"lone LF lines", "one\ntwo\n", "one\rtwo\r"},
    {"lone CR kept", "a\rb\r", "a\rb\r"},
    {"CR CR LF", "a\r\r\n", "a\r\r"},
    {"CR LF LF", "\r\n\n", "\r\r"},
    {"LF CR", "\n\r", "\r\r"},
    {"last line without line end", "one\r\nlast", "one\rlast"},
    {"Ctrl-Z ends the input", "ab\r\n\032cd\r\n\032", "ab\r"},
    {"Ctrl-Z between CR and LF", "a\r\x1a\n", "a\r"},
    {"Ctrl-Z first", "\032abc", ""},
    {"NUL kept with its line", std::string("a\0b\r\n\0", 6), std::string("a\0b\r\0", 5)},
    {"long lines shifted by dropped LFs", kLong + "\r\n" + kLong + "\n" + kLong + "\r\n" + kLong,
     kLong + "\r" + kLong + "\r" + kLong + "\r" + kLong},
    {"LFs inside a long run", kLong + "\n\n" + kLong + "\n", kLong + "\r\r" + kLong + "\r"},
};

TEST(ConvertBlock, CasesInOneBlockAndCutAnywhere) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlainConversion(c.input), c.output);
    EXPECT_EQ(ConvertInBlocks(c.input, {c.input.size() + 1}), c.output);
    EXPECT_EQ(ConvertInBlocks(c.input, {1}), c.output);
    for (size_t cut = 1; cut < c.input.size(); ++cut) {
      EXPECT_EQ(ConvertInBlocks(c.input, {cut, c.input.size()}), c.output) << "cut at " << cut;
    }
  }
}

TEST(ConvertBlock, NothingAfterTheEnd) {
  TextState state;
  std::string first = "a\x1a", second = "b\n";
  EXPECT_EQ(ConvertBlock(first.data(), first.size(), &state), 1u);
  EXPECT_TRUE(state.ended);
  EXPECT_EQ(ConvertBlock(second.data(), second.size(), &state), 0u);
}

// Runs of text, CRs, LFs and NULs, now and then a Ctrl-Z, in lengths that reach past the
// sixteen-byte copy; with a small block size forced, every edge falls somewhere new.
std::string RandomText(std::mt19937& rng, size_t size) {
  static const std::string kPieces[] = {"\r\n",  "\n", "\r", "\r\r\n", "\n\r", std::string(1, '\0'),
                                        "\r\n\n"};
  std::string text;
  while (text.size() < size) {
    const unsigned roll = rng() % 100;
    if (roll < 45) {
      text.append(rng() % 40, static_cast<char>('a' + rng() % 26));
    } else if (roll < 50) {
      text.append(rng() % 300, '\xff');
    } else if (roll < 51 && rng() % 4 == 0) {
      text += kCtrlZ;
    } else {
      text += kPieces[rng() % std::size(kPieces)];
    }
  }
  return text;
}

TEST(ConvertBlock, AgreesWithThePlainModel) {
  std::mt19937 rng(20261222);
  for (int round = 0; round < 3000; ++round) {
    const std::string input = RandomText(rng, rng() % 2000);
    std::vector<size_t> sizes;
    for (unsigned n = 1 + rng() % 4; n > 0; --n) {
      sizes.push_back(rng() % 3 == 0 ? 1 + rng() % 4 : 1 + rng() % 200);
    }
    ASSERT_EQ(ConvertInBlocks(input, sizes), PlainConversion(input))
        << "round " << round << ", first block size " << sizes[0];
  }
}

// Every block ends right after a CR, so that each pair it starts is split between two blocks.
TEST(ConvertBlock, PairsSplitAtEveryCr) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    const std::string input = RandomText(rng, 1 + rng() % 3000);
    std::string out;
    TextState state;
    for (size_t at = 0; at < input.size();) {
      const size_t cr = input.find(kCarriageReturn, at);
      const size_t end = cr == std::string::npos ? input.size() : cr + 1;
      std::string block = input.substr(at, end - at);
      out.append(block.data(), ConvertBlock(block.data(), block.size(), &state));
      at = end;
    }
    ASSERT_EQ(out, PlainConversion(input)) << "round " << round;
  }
}

}  // namespace
}  // namespace crlines
