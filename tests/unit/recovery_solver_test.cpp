// The solver: inverses that are inverses, a singular choice of recovery
// slices found by the field's own rule, and the fallback to other slices.
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "vorn/recovery/gf16.h"
#include "vorn/recovery/solver.h"

namespace vorn::recovery {
namespace {

std::vector<uint16_t> Identity(std::size_t k) {
  std::vector<uint16_t> identity(k * k, 0);
  for (std::size_t i = 0; i < k; ++i) identity[i * k + i] = 1;
  return identity;
}

// The place of the input slice whose constant is 2^n.
uint32_t PlaceOfPower(uint32_t n) {
  for (uint32_t place = 0;; ++place)
    if (gf16::InputConstant(place) == gf16::Exp2(n)) return place;
}

TEST(Solver, TheInverseTimesTheMatrixIsTheIdentity) {
  std::mt19937 random(20270102);
  for (std::size_t k : {1u, 2u, 3u, 7u, 16u}) {
    SCOPED_TRACE(k);
    for (int round = 0; round < 5; ++round) {
      std::vector<uint32_t> lost, exponents;
      std::uniform_int_distribution<uint32_t> place(0, 32767);
      while (lost.size() < k) {
        uint32_t p = place(random);
        if (std::find(lost.begin(), lost.end(), p) == lost.end()) lost.push_back(p);
      }
      for (std::size_t e = 0; e < k; ++e) exponents.push_back(static_cast<uint32_t>(e * 3));
      std::vector<uint16_t> matrix = SystemMatrix(lost, exponents), inverse;
      if (!Invert(matrix, k, inverse)) continue;  // a singular draw proves nothing here
      EXPECT_EQ(MatrixProduct(inverse, matrix, k), Identity(k));
      EXPECT_EQ(MatrixProduct(matrix, inverse, k), Identity(k));
    }
  }
  // A matrix with a row twice has none.
  std::vector<uint16_t> inverse;
  EXPECT_FALSE(Invert({3, 5, 3, 5}, 2, inverse));
}

TEST(Solver, TakesTheFirstSlicesOrOthersWhereTheyAreSingular) {
  // The constants 2^1 and 2^256: their quotient 2^255 has the order
  // 65535 / gcd(255, 65535) = 257, so exponents 0 and 257 give two equal
  // columns' worth of rows: a singular system.
  uint32_t a = PlaceOfPower(1), b = PlaceOfPower(256);
  ASSERT_EQ(a, 0u);
  std::vector<uint16_t> inverse;
  EXPECT_FALSE(Invert(SystemMatrix({a, b}, {0, 257}), 2, inverse));
  struct Case {
    std::vector<uint32_t> lost, offered;
    Solved solved;
    std::vector<uint32_t> exponents;
    bool took_others;
  } cases[] = {
      {{3, 1}, {0, 1, 2}, Solved::kYes, {0, 1}, false},
      {{a, b}, {0, 257, 5}, Solved::kYes, {0, 5}, true},
      {{a, b}, {257, 0, 514, 1}, Solved::kYes, {257, 1}, true},
      {{a, b}, {0, 257}, Solved::kSingular, {}, false},
      {{a, b}, {0, 257, 514}, Solved::kSingular, {}, false},
      {{1, 2, 3}, {0, 1}, Solved::kTooFew, {}, false},
  };
  for (const Case& c : cases) {
    Solution s = Solve(c.lost, c.offered);
    EXPECT_EQ(s.solved, c.solved);
    EXPECT_EQ(s.exponents, c.exponents);
    EXPECT_EQ(s.took_others, c.took_others);
    if (s.solved == Solved::kYes) {
      EXPECT_EQ(MatrixProduct(s.inverse, SystemMatrix(c.lost, s.exponents), c.lost.size()),
                Identity(c.lost.size()));
    }
  }
}

}  // namespace
}  // namespace vorn::recovery
