// Real: the number type of every byte count, size and position.
#pragma once

#include <cstdint>
#include <string_view>

namespace vorn {

// A double held to the range of the program's six-byte Real: magnitudes up
// to kRealMax, anything smaller than kRealMin in magnitude being 0. Every
// whole number up to 2^53 is exact, so byte positions in files far larger
// than 4 GiB are exact too. An overflow or a division by zero is a runtime
// error that ends the run.
class Real {
 public:
  static constexpr double kMax = 1.7014118346046923e38;   // (2 - 2^-39) * 2^126
  static constexpr double kMin = 2.9387358770557188e-39;  // 2^-128

  constexpr Real() = default;
  constexpr Real(int16_t v) : value_(v) {}
  constexpr Real(int32_t v) : value_(v) {}
  constexpr Real(int64_t v) : value_(static_cast<double>(v)) {}
  // Checked: a magnitude above kMax is an overflow, one below kMin is 0.
  static Real FromDouble(double v, std::string_view place = "Real arithmetic");

  constexpr double Value() const { return value_; }

  friend Real operator+(Real a, Real b) { return FromDouble(a.value_ + b.value_); }
  friend Real operator-(Real a, Real b) { return FromDouble(a.value_ - b.value_); }
  friend Real operator*(Real a, Real b) { return FromDouble(a.value_ * b.value_); }
  friend Real operator/(Real a, Real b);
  Real& operator+=(Real b) { return *this = *this + b; }
  Real& operator-=(Real b) { return *this = *this - b; }
  friend constexpr auto operator<=>(Real a, Real b) { return a.value_ <=> b.value_; }
  friend constexpr bool operator==(Real a, Real b) { return a.value_ == b.value_; }

  // The whole part: the fraction dropped toward zero, still a Real.
  Real Whole() const;
  bool HasFraction() const { return Whole().value_ != value_; }
  // The fraction dropped toward zero, as a 32-bit integer; a value outside
  // that range is a runtime error.
  int32_t Trunc(std::string_view place = "Real truncation") const;
  // The same into 64 bits, for byte positions of large files.
  int64_t Trunc64(std::string_view place = "Real truncation") const;

 private:
  double value_ = 0;
};

// The smaller of two Reals; b when they are equal.
Real RealMin(Real a, Real b);

}  // namespace vorn
