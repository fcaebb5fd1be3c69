#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/fast/element_steps.h"
#include "engine/fast/exact_division.h"

namespace zelmar::testing {
namespace {

// The dividends where a division by multiplication goes wrong first: around zero, around each
// multiple of d near the top of the range, and the top itself.
std::vector<std::int64_t> ExtremeDividends(std::int64_t d, std::int64_t top) {
  std::vector<std::int64_t> dividends = {0, 1, d - 1, d, d + 1, top - 1, top};
  const std::int64_t highest_quotient = top / d;
  for (std::int64_t n = highest_quotient; n > highest_quotient - 3 && n > 0; --n) {
    for (std::int64_t delta : {-1, 0, 1}) {
      const std::int64_t y = n * d + delta;
      if (y >= 0 && y <= top) dividends.push_back(y);
    }
  }
  return dividends;
}

// The largest dividend of a long-division step by d: remainder d - 1, element 9999.
std::int64_t TopOfLongDivision(std::int64_t d) { return d * 10000 - 1; }

void ExpectExactQuotients(std::int32_t d, const std::vector<std::int64_t>& dividends) {
  const ExactDivisor divisor(d);
  const double reciprocal = ReciprocalAbove(d);
  for (const std::int64_t y : dividends) {
    const auto y32 = static_cast<std::int32_t>(y);
    ASSERT_EQ(divisor.Quotient(y32), y32 / d) << "integer form, " << y << " / " << d;
    ASSERT_EQ(QuotientByReciprocal(y, reciprocal), y / d) << "double form, " << y << " / " << d;
  }
}

void ExpectExactWideQuotients(std::int64_t d, const std::vector<std::int64_t>& dividends) {
  const WideExactDivisor divisor(d);
  const double reciprocal = ReciprocalAbove(d);
  for (const std::int64_t y : dividends) {
    ASSERT_EQ(divisor.Quotient(y), y / d) << "wide integer form, " << y << " / " << d;
    ASSERT_EQ(QuotientByReciprocal(y, reciprocal), y / d) << "double form, " << y << " / " << d;
  }
}

TEST(ExactDivision, By25ForEveryDividendOfTheTermDivision) {
  std::vector<std::int64_t> dividends;
  for (std::int64_t y = 0; y <= TopOfLongDivision(25); ++y) dividends.push_back(y);
  ExpectExactQuotients(25, dividends);
}

TEST(ExactDivision, By57121AtTheExtremesAndAcrossTheRange) {
  constexpr std::int64_t kTop = 57121 * std::int64_t{10000} - 1;
  std::vector<std::int64_t> dividends = ExtremeDividends(57121, kTop);
  for (std::int64_t y = 0; y <= kTop - 7919; y += 7919) dividends.push_back(y);
  ExpectExactQuotients(57121, dividends);
}

// Every divisor a fast form may be given: the odd Divisor of phase 1 up to 187499, the second
// divisor of phase 3 up to 55107, and on up to the limit that the fast forms accept, with the
// largest dividend u * 10000 + x that each can meet.
TEST(ExactDivision, ByEverySeriesDivisorAtTheExtremesOfItsDividends) {
  for (std::int32_t d = 2; d <= 214748; ++d) {
    ExpectExactQuotients(d, ExtremeDividends(d, TopOfLongDivision(d)));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(ExactDivision, TheDoubleFormStaysExactToTheTopOf32Bits) {
  for (const std::int32_t d : {3, 9999, 57121, 187497, 214748}) {
    ExpectExactQuotients(d, ExtremeDividends(d, INT32_MAX));
  }
}

// The composed divisors of the sweeps for every series denominator the fast forms accept: a
// phase-1 chain's 25^(g+1) * (k + 2g), up to about 8.4e10, and phase 3's 57121 * k and 57121^2.
TEST(ExactDivision, ByEveryComposedDivisorAtTheExtremesOfItsDividends) {
  for (std::int64_t k = 2; k <= 214748; ++k) {
    for (int g = 0; g < kArcTan5HalfPassesPerChain; ++g) {
      const std::int64_t d = ArcTan5ComposedDivisor(k, g);
      ExpectExactWideQuotients(d, ExtremeDividends(d, TopOfLongDivision(d)));
    }
    const std::int64_t d = 57121 * k;
    ExpectExactWideQuotients(d, ExtremeDividends(d, TopOfLongDivision(d)));
    if (::testing::Test::HasFatalFailure()) return;
  }
  ExpectExactWideQuotients(k239Fourth, ExtremeDividends(k239Fourth, TopOfLongDivision(k239Fourth)));
  ExpectExactWideQuotients(
      kArcTan5ChainTermDivisor,
      ExtremeDividends(kArcTan5ChainTermDivisor, TopOfLongDivision(kArcTan5ChainTermDivisor)));
}

// The wide forms' bound at its edges: the largest divisors with the largest dividend of their
// long division and the largest dividend of all, divisors at powers of two and just around them
// (where the shift and the reciprocal's last place change), and the smallest divisors with the
// largest dividend of all.
TEST(ExactDivision, TheWideFormsStayExactToTheirLargestDivisorAndDividend) {
  EXPECT_LE(TopOfLongDivision(kLargestWideDivisor), kLargestWideDividend);
  std::vector<std::int64_t> divisors;
  for (std::int64_t d = kLargestWideDivisor; d > kLargestWideDivisor - 2000; --d) {
    divisors.push_back(d);
  }
  for (int bit = 1; (std::int64_t{1} << bit) <= kLargestWideDivisor; ++bit) {
    const std::int64_t power = std::int64_t{1} << bit;
    for (std::int64_t delta : {-1, 0, 1}) divisors.push_back(power + delta);
  }
  for (const std::int64_t d : divisors) {
    if (d < 2) continue;
    std::vector<std::int64_t> dividends = ExtremeDividends(d, kLargestWideDividend);
    const std::vector<std::int64_t> long_division = ExtremeDividends(d, TopOfLongDivision(d));
    dividends.insert(dividends.end(), long_division.begin(), long_division.end());
    ExpectExactWideQuotients(d, dividends);
    if (::testing::Test::HasFatalFailure()) return;
  }
  for (std::int64_t d = 2; d <= 1000; ++d) {
    ExpectExactWideQuotients(d, ExtremeDividends(d, kLargestWideDividend));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// The reciprocal lies above 1 / d, by at most one unit in its last place.
TEST(ExactDivision, TheReciprocalIsTheLeastDoubleAbove) {
  for (const std::int64_t d :
       {std::int64_t{2}, std::int64_t{3}, std::int64_t{25}, std::int64_t{57121},
        std::int64_t{390625}, k239Fourth, kLargestWideDivisor, std::int64_t{1} << 36}) {
    const double r = ReciprocalAbove(d);
    const auto divisor = static_cast<double>(d);
    EXPECT_GT(std::fma(r, divisor, -1.0), 0) << d;
    const double below = std::nextafter(r, 0.0);
    EXPECT_LE(std::fma(below, divisor, -1.0), 0) << d;
  }
}

}  // namespace
}  // namespace zelmar::testing
