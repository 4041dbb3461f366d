// Real: the number type of every byte count, size and position.
#include "vorn/base/real.h"

#include <cmath>

#include "vorn/base/way_out.h"

namespace vorn {

Real Real::FromDouble(double v, std::string_view place) {
  // NaN compares false with both limits below, so without this test it would be stored.
  if (std::isnan(v)) RuntimeError(kInvalidFloatOp, place);
  if (std::fabs(v) > kMax) RuntimeError(kFloatOverflow, place);
  Real r;
  r.value_ = std::fabs(v) < kMin ? 0.0 : v;
  return r;
}

Real operator/(Real a, Real b) {
  // Tested first, or 1/0 would be infinity and end as overflow 205, not 200.
  if (b.value_ == 0) RuntimeError(kDivisionByZero, "Real division");
  return Real::FromDouble(a.value_ / b.value_, "Real division");
}

Real Real::Whole() const {
  Real r;
  r.value_ = std::trunc(value_);
  return r;
}

int32_t Real::Trunc(std::string_view place) const {
  double t = std::trunc(value_);
  // Tested after truncation, so 2147483647.9 still fits.
  if (t < -2147483648.0 || t > 2147483647.0) RuntimeError(kInvalidFloatOp, place);
  return static_cast<int32_t>(t);
}

Real RealMin(Real a, Real b) {
  return a < b ? a : b;
}

int64_t Real::Trunc64(std::string_view place) const {
  double t = std::trunc(value_);
  // The upper test is >= because 2^63 - 1 has no exact double; 2^63 itself would overflow the
  // cast.
  if (t < -9223372036854775808.0 || t >= 9223372036854775808.0)
    RuntimeError(kInvalidFloatOp, place);
  return static_cast<int64_t>(t);
}

}  // namespace vorn
