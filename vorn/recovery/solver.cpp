// The solver of a rebuild: which recovery slices rebuild the lost input
// slices, and the inverse of the system they give over GF(2^16).
#include "vorn/recovery/solver.h"

#include <utility>

#include "vorn/recovery/gf16.h"

namespace vorn::recovery {

// Picks one recovery exponent per lost slice and inverts the square system those exponents give.
// Solve first tries the leading offers through SystemMatrix and Invert; only when that system is
// singular does it go through the offers from the start, keeping each row independent of those
// already kept, and invert again. Matrices are flat and row-major, with entry (r, c) at r * k + c.
std::vector<uint16_t> SystemMatrix(const std::vector<uint32_t>& lost,
                                   const std::vector<uint32_t>& exponents) {
  std::vector<uint16_t> matrix;
  matrix.reserve(lost.size() * exponents.size());
  for (uint32_t exponent : exponents)
    for (uint32_t place : lost) matrix.push_back(gf16::Power(gf16::InputConstant(place), exponent));
  return matrix;
}

// Works on its own copy of the matrix, applying each row step to the identity as well, which thus
// becomes the inverse. After a false return, `inverse` holds half-worked rows. With k = 0 it
// succeeds with an empty inverse.
bool Invert(std::vector<uint16_t> m, std::size_t k, std::vector<uint16_t>& inverse) {
  inverse.assign(k * k, 0);
  for (std::size_t i = 0; i < k; ++i) inverse[i * k + i] = 1;
  // Gauss-Jordan: addition is XOR, so a row's multiple is subtracted by
  // adding it.
  for (std::size_t col = 0; col < k; ++col) {
    // Rows above the diagonal already hold the pivots of earlier columns, so the search starts at
    // `col`.
    std::size_t pivot = col;
    while (pivot < k && m[pivot * k + col] == 0) ++pivot;
    if (pivot == k) return false;
    if (pivot != col) {
      for (std::size_t j = 0; j < k; ++j) {
        std::swap(m[pivot * k + j], m[col * k + j]);
        std::swap(inverse[pivot * k + j], inverse[col * k + j]);
      }
    }
    uint16_t scale = gf16::Inverse(m[col * k + col]);
    for (std::size_t j = 0; j < k; ++j) {
      m[col * k + j] = gf16::Multiply(m[col * k + j], scale);
      inverse[col * k + j] = gf16::Multiply(inverse[col * k + j], scale);
    }
    for (std::size_t row = 0; row < k; ++row) {
      // Copied first, because the inner loop turns this entry to zero at j == col.
      uint16_t factor = m[row * k + col];
      if (row == col || factor == 0) continue;
      for (std::size_t j = 0; j < k; ++j) {
        m[row * k + j] ^= gf16::Multiply(factor, m[col * k + j]);
        inverse[row * k + j] ^= gf16::Multiply(factor, inverse[col * k + j]);
      }
    }
  }
  return true;
}

std::vector<uint16_t> MatrixProduct(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b,
                                    std::size_t k) {
  std::vector<uint16_t> product(k * k, 0);
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = 0; j < k; ++j)
      for (std::size_t n = 0; n < k; ++n)
        product[i * k + j] ^= gf16::Multiply(a[i * k + n], b[n * k + j]);
  return product;
}

Solution Solve(const std::vector<uint32_t>& lost, const std::vector<uint32_t>& offered) {
  Solution solution;
  std::size_t k = lost.size();
  if (offered.size() < k) return solution;
  std::vector<uint32_t> first(offered.begin(), offered.begin() + static_cast<std::ptrdiff_t>(k));
  if (Invert(SystemMatrix(lost, first), k, solution.inverse)) {
    solution.solved = Solved::kYes;
    solution.exponents = std::move(first);
    return solution;
  }
  // Each offered row is reduced by the rows taken so far (each with its
  // pivot column); one that leaves something adds to what they rebuild.
  std::vector<std::vector<uint16_t>> reduced;
  std::vector<std::size_t> pivots;
  // A row that repeats or combines earlier ones reduces to zero and is skipped: with k = 2 and
  // offers 0, 0, 1, the second 0 is dropped and 1 is tried.
  for (uint32_t exponent : offered) {
    if (solution.exponents.size() == k) break;
    std::vector<uint16_t> row = SystemMatrix(lost, {exponent});
    for (std::size_t r = 0; r < reduced.size(); ++r) {
      // Kept rows are zero in each other's pivot columns, so earlier subtractions leave this
      // factor unchanged.
      uint16_t factor = row[pivots[r]];
      if (factor == 0) continue;
      for (std::size_t j = 0; j < k; ++j) row[j] ^= gf16::Multiply(factor, reduced[r][j]);
    }
    std::size_t pivot = 0;
    while (pivot < k && row[pivot] == 0) ++pivot;
    if (pivot == k) continue;
    uint16_t scale = gf16::Inverse(row[pivot]);
    for (uint16_t& value : row) value = gf16::Multiply(value, scale);
    // Kept fully reduced: the new row's pivot is cleared from the others.
    for (std::vector<uint16_t>& other : reduced) {
      uint16_t factor = other[pivot];
      if (factor == 0) continue;
      for (std::size_t j = 0; j < k; ++j) other[j] ^= gf16::Multiply(factor, row[j]);
    }
    reduced.push_back(std::move(row));
    pivots.push_back(pivot);
    solution.exponents.push_back(exponent);
  }
  // The reduced rows no longer match the recovery data, so the inverse is taken from the chosen
  // exponents' original rows.
  if (solution.exponents.size() == k &&
      Invert(SystemMatrix(lost, solution.exponents), k, solution.inverse)) {
    solution.solved = Solved::kYes;
    solution.took_others = true;
    return solution;
  }
  solution.solved = Solved::kSingular;
  // Drops the partial choice and what the failed inversion left behind.
  solution.exponents.clear();
  solution.inverse.clear();
  return solution;
}

}  // namespace vorn::recovery
