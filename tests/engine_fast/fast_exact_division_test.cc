#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/fast/exact_division.h"

namespace zelmar::testing {
namespace {

// The dividends where a division by multiplication goes wrong first: around zero, around each
// multiple of d near the top of the range, and the top itself.
std::vector<std::int32_t> ExtremeDividends(std::int32_t d, std::int32_t top) {
  std::vector<std::int32_t> dividends = {0, 1, d - 1, d, d + 1, top - 1, top};
  const std::int32_t highest_quotient = top / d;
  for (std::int32_t n = highest_quotient; n > highest_quotient - 3 && n > 0; --n) {
    for (std::int32_t delta : {-1, 0, 1}) {
      const std::int64_t y = std::int64_t{n} * d + delta;
      if (y >= 0 && y <= top) dividends.push_back(static_cast<std::int32_t>(y));
    }
  }
  return dividends;
}

void ExpectExactQuotients(std::int32_t d, const std::vector<std::int32_t>& dividends) {
  const ExactDivisor divisor(d);
  const double reciprocal = ReciprocalAbove(d);
  for (const std::int32_t y : dividends) {
    ASSERT_EQ(divisor.Quotient(y), y / d) << "integer form, " << y << " / " << d;
    ASSERT_EQ(QuotientByReciprocal(y, reciprocal), y / d) << "double form, " << y << " / " << d;
  }
}

TEST(ExactDivision, By25ForEveryDividendOfTheTermDivision) {
  std::vector<std::int32_t> dividends;
  for (std::int32_t y = 0; y <= 24 * 10000 + 9999; ++y) dividends.push_back(y);
  ExpectExactQuotients(25, dividends);
}

TEST(ExactDivision, By57121AtTheExtremesAndAcrossTheRange) {
  constexpr std::int32_t kTop = 57120 * 10000 + 9999;
  std::vector<std::int32_t> dividends = ExtremeDividends(57121, kTop);
  for (std::int32_t y = 0; y <= kTop - 7919; y += 7919) dividends.push_back(y);
  ExpectExactQuotients(57121, dividends);
}

// Every divisor a fast form may be given: the odd Divisor of phase 1 up to 187499, the second
// divisor of phase 3 up to 55107, and on up to the limit that the fast forms accept, with the
// largest dividend u * 10000 + x that each can meet.
TEST(ExactDivision, ByEverySeriesDivisorAtTheExtremesOfItsDividends) {
  for (std::int32_t d = 2; d <= 214748; ++d) {
    ExpectExactQuotients(d, ExtremeDividends(d, d * 10000 - 1));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(ExactDivision, TheDoubleFormStaysExactToTheTopOf32Bits) {
  for (const std::int32_t d : {3, 9999, 57121, 187497, 214748}) {
    ExpectExactQuotients(d, ExtremeDividends(d, INT32_MAX));
  }
}

}  // namespace
}  // namespace zelmar::testing
