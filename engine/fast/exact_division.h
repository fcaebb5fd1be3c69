#pragma once

#include <bit>
#include <cstdint>

namespace zelmar {

/// Division by a divisor fixed for a whole half-pass or pass, by multiplication instead of the
/// hardware divide. Both forms give exactly y / d (the floor, all values being non-negative) for
/// every dividend 0 <= y < 2^31 and every divisor 2 <= d < 2^31; the engine's dividends stay
/// below 2^31 and its divisors are 25, 57121 and the odd series denominators.

/// The integer form: y * m / 2^s in 64 bits, with s = 32 + ceil(log2 d) and m = 2^s / d + e for
/// some 0 < e <= 1. Then m <= 2^33 and y * m < 2^64, and y * m / 2^s exceeds y / d by less than
/// y / 2^s < 2^-(ceil(log2 d) + 1) <= 1 / (2d), too little to reach the next whole number, which
/// lies at least 1 / d above y / d whenever the division leaves a remainder.
class ExactDivisor {
 public:
  /// Division by 2 until another divisor is given.
  constexpr ExactDivisor() : ExactDivisor(2) {}
  explicit constexpr ExactDivisor(std::int32_t d)
      : divisor_(d),
        shift_(32 + static_cast<int>(std::bit_width(static_cast<std::uint32_t>(d - 1)))),
        multiplier_((std::uint64_t{1} << shift_) / static_cast<std::uint64_t>(d) + 1) {}

  constexpr std::int32_t Quotient(std::int32_t y) const {
    return static_cast<std::int32_t>((static_cast<std::uint64_t>(y) * multiplier_) >> shift_);
  }

  constexpr std::int32_t value() const { return divisor_; }

 private:
  std::int32_t divisor_;
  int shift_;
  std::uint64_t multiplier_;
};

/// The double-precision form, for vector code: floor(y * ReciprocalAbove(d)), one rounded
/// product. The reciprocal lies between (1 + 2^-49) / d and (1 + 2^-47) / d, so the rounded
/// product never falls below y / d (a whole quotient stays whole) and exceeds it by less than
/// y * 2^-46 / d < 1 / d, short of the next whole number. The remainder y - q * d is then exact
/// in one fused multiply-add, every value involved being an integer below 2^53.
inline double ReciprocalAbove(std::int32_t d) { return (1.0 / d) * (1.0 + 0x1p-48); }

/// The double form for one value, as the vector code computes it in each lane; for the tests.
inline std::int32_t QuotientByReciprocal(std::int32_t y, double reciprocal) {
  return static_cast<std::int32_t>(y * reciprocal);  // non-negative: truncation is the floor
}

}  // namespace zelmar
