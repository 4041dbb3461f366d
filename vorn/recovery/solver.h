// The solver of a rebuild: which recovery slices rebuild the lost input
// slices, and the inverse of the system they give over GF(2^16).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn::recovery {

// The system's matrix for lost input slices (by their places in the set)
// and recovery exponents: row r, column c holds
// gf16::InputConstant(lost[c]) to the power exponents[r], row by row.
std::vector<uint16_t> SystemMatrix(const std::vector<uint32_t>& lost,
                                   const std::vector<uint32_t>& exponents);

// The inverse of the k x k matrix (row by row); false when it is singular.
bool Invert(std::vector<uint16_t> matrix, std::size_t k, std::vector<uint16_t>& inverse);

// The product of two k x k matrices, row by row.
std::vector<uint16_t> MatrixProduct(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b,
                                    std::size_t k);

enum class Solved {
  kYes,       // `exponents` and `inverse` rebuild the lost slices
  kTooFew,    // fewer recovery slices than lost input slices
  kSingular,  // enough of them, but no choice of them gives an inverse
};

struct Solution {
  Solved solved = Solved::kTooFew;
  std::vector<uint32_t> exponents;  // chosen, one per lost slice
  std::vector<uint16_t> inverse;    // of SystemMatrix(lost, exponents)
  // The first recovery slices offered gave a singular system, and others
  // were taken in their place.
  bool took_others = false;
};

// Chooses recovery slices among the intact ones (`offered`, in the order
// to prefer them) for the lost input slices: the first ones offered, or
// where they give a singular system, the first that do not, each taken in
// turn where it adds to what the ones before it can rebuild.
Solution Solve(const std::vector<uint32_t>& lost, const std::vector<uint32_t>& offered);

}  // namespace vorn::recovery
