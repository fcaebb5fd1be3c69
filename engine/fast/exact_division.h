#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zelmar {

/// Division by a divisor fixed for a whole sweep, by multiplication instead of the hardware
/// divide. Every dividend of the engine is a step of a long division in base 10000, u * 10000 + x
/// with a remainder u < d and an element x < 10000, so it lies below 10000 * d. The sweeps divide
/// by composed divisors (25^g times a series denominator, 57121 times one, 57121^2), of up to
/// about 7.7e10 at the programs' largest size; the forms below are exact far beyond that.

/// The integer form for 32-bit dividends: y * m / 2^s in 64 bits, with s = 32 + ceil(log2 d) and
/// m = 2^s / d + e for some 0 < e <= 1. Then m <= 2^33 and y * m < 2^64, and y * m / 2^s exceeds
/// y / d by less than y / 2^s < 2^-(ceil(log2 d) + 1) <= 1 / (2d), too little to reach the next
/// whole number, which lies at least 1 / d above y / d whenever the division leaves a remainder.
/// Exact for every dividend 0 <= y < 2^31 and every divisor 2 <= d < 2^31.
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

/// The largest dividend of the wide forms: 2^51 - 1. With dividends below 10000 * d, any divisor
/// up to kLargestWideDivisor, about 2.25e11, keeps its dividends within it.
inline constexpr std::int64_t kLargestWideDividend = (std::int64_t{1} << 51) - 1;
inline constexpr std::int64_t kLargestWideDivisor = (kLargestWideDividend + 1) / 10000;

/// The integer form for the composed divisors, in a 128-bit product: y * m / 2^s with
/// s = max(64, 51 + ceil(log2 d)) and m = 2^s / d + e for some 0 < e <= 1. m fits in 64 bits
/// (below 2^63 + 1 when s = 64 and d >= 2, below 2^52 + 1 otherwise, 2^ceil(log2 d) being below
/// 2d), y * m lies below 2^51 * 2^64, and y * m / 2^s exceeds y / d by at most y / 2^s < 2^51 /
/// 2^s <= 2^-ceil(log2 d) <= 1 / d, short of the next whole number as above. The quotient is the
/// high half of the product shifted by s - 64. Exact for every 0 <= y <= kLargestWideDividend
/// and every divisor 2 <= d <= kLargestWideDivisor.
class WideExactDivisor {
 public:
  constexpr WideExactDivisor() : WideExactDivisor(2) {}
  explicit constexpr WideExactDivisor(std::int64_t d)
      : divisor_(d), high_shift_(ShiftFor(d) - 64), multiplier_(MultiplierFor(d)) {}

  constexpr std::int64_t Quotient(std::int64_t y) const {
    const Wide product = static_cast<Wide>(static_cast<std::uint64_t>(y)) * multiplier_;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(product >> 64) >> high_shift_);
  }

  constexpr std::int64_t value() const { return divisor_; }

 private:
  __extension__ using Wide = unsigned __int128;

  static constexpr int ShiftFor(std::int64_t d) {
    const int shift = 51 + static_cast<int>(std::bit_width(static_cast<std::uint64_t>(d - 1)));
    return shift < 64 ? 64 : shift;
  }
  static constexpr std::uint64_t MultiplierFor(std::int64_t d) {
    return static_cast<std::uint64_t>((Wide{1} << ShiftFor(d)) / static_cast<Wide>(d)) + 1;
  }

  std::int64_t divisor_;
  int high_shift_;
  std::uint64_t multiplier_;
};

/// The double-precision form, for vector code: floor(y * ReciprocalAbove(d)), one rounded
/// product. The reciprocal r is the least double above 1 / d, so 1 / d < r <= (1 + 2^-52) / d
/// (one unit in the last place of 1 / d is at most 2^-52 / d). Then y * r >= y / d, and rounding
/// to the nearest double never falls below the whole number floor(y / d) (a double itself)
/// beneath it. From above, the rounded product is at most y * r * (1 + 2^-53), which exceeds
/// y / d by at most (y / d) * (2^-52 + 2^-53 + 2^-105) < 1 / d for every y < 2^51 (y * 3 * 2^-53
/// is then below 3/4), short of the next whole number, which lies at least 1 / d above y / d
/// whenever the division leaves a remainder. Exact for every 0 <= y <= kLargestWideDividend and
/// every divisor 2 <= d <= kLargestWideDivisor, all of them integers exact in a double; the
/// remainder y - q * d is then exact in one fused multiply-add, its true value being a small
/// integer.
inline double ReciprocalAbove(std::int64_t d) {
  const double divisor = static_cast<double>(d);
  const double nearest = 1.0 / divisor;
  // nearest * d - 1 rounded once: its sign is that of the exact value.
  const bool above = std::fma(nearest, divisor, -1.0) > 0;
  return above ? nearest : std::nextafter(nearest, std::numeric_limits<double>::infinity());
}

/// The double form for one value, as the vector code computes it in each lane; for the tests.
inline std::int64_t QuotientByReciprocal(std::int64_t y, double reciprocal) {
  // non-negative: truncation is the floor
  return static_cast<std::int64_t>(static_cast<double>(y) * reciprocal);
}

}  // namespace zelmar
