/*
 * Checks the phase that divides a term by 25 again and again and alternately subtracts and adds
 * its quotients by 3, 5, 7 and so on. Each test starts from SeededState, where term and sum both
 * hold 3.2 in base 10000, with the integer part in element 1. A half-pass handles one term, a pass
 * two, and the driver repeats passes until LeadIndex reaches ElementCount. Sums are compared
 * before any borrow is settled, so negative elements are expected.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/arctan5_half_pass.h"
#include "engine/phases.h"
#include "run_guards/fatal_error.h"
#include "tests/engine/series_fixture.h"

namespace zelmar::testing {
namespace {

using Values = std::vector<std::int32_t>;

TEST(ArcTan5Pass, FirstHalfPassDividesTheSeedBy25AndTakesOffAThird) {
  SeriesState state = SeededState(6);
  CountingHooks hooks;
  ArcTan5HalfPass(state, 3, SumDirection::kSubtract, hooks);

  EXPECT_EQ(Elements(state.TermArray, 1, 7), (Values{0, 1280, 0, 0, 0, 0, 0}));
  // The term is now 0.128, so element 2 loses 1280 / 3 = 426 and becomes 1574. The remainder 2
  // gives 20000 / 3 = 6666 in each later element up to ElementCount, which shows that the sum
  // division runs on past the term's last non-zero element.
  EXPECT_EQ(Elements(state.SumArray, 1, 7), (Values{3, 1574, -6666, -6666, -6666, -6666, 0}));
  EXPECT_EQ(state.LeadIndex, 2);
  EXPECT_EQ(state.TailIndex, 2) << "element 3 of the term is still zero";
}

TEST(ArcTan5Pass, FirstCallAddsTwoTermsAndLeavesDivisorTwoHigher) {
  SeriesState state = SeededState(6);
  CountingHooks hooks;
  ArcTan5Pass(state, state.Divisor, hooks);

  EXPECT_EQ(Elements(state.TermArray, 1, 7), (Values{0, 51, 2000, 0, 0, 0, 0}));
  // The second term is 0.128 / 25 = 0.00512, held as 51 and 2000. Divided by 5 it adds 10 to
  // element 2, and the remainder 1 makes 12000 / 5 = 2400 for element 3: -6666 + 2400 = -4266.
  EXPECT_EQ(Elements(state.SumArray, 1, 7), (Values{3, 1584, -4266, -6666, -6666, -6666, 0}));
  EXPECT_EQ(state.LeadIndex, 2);
  EXPECT_EQ(state.TailIndex, 3);
  EXPECT_EQ(state.Divisor, 5);
  EXPECT_EQ(hooks.spinner_steps[1], 0) << "the pass itself draws no spinner";
}

TEST(RunPhase1Plain, ElementCount6EndsAfterSixCallsWithTheTermCutAfterTheScratchElement) {
  SeriesState state = SeededState(6);
  CountingHooks hooks(&state);
  RunPhase1Plain(state, hooks);

  EXPECT_EQ(hooks.spinner_steps[1], 6);
  // Divisor grows by 4 a call, 2 inside the pass and 2 in the driver, so the first step already
  // sees 3 + 4 = 7.
  EXPECT_EQ(hooks.divisor_at_step, (Values{7, 11, 15, 19, 23, 27}))
      << "each spinner step follows the driver's Divisor + 2";
  EXPECT_EQ(state.Divisor, 27);
  EXPECT_EQ(state.LeadIndex, 6);
  EXPECT_EQ(state.TailIndex, 6);
  // 16/5^25 = 0.0000000000000000536870912, cut after element 7.
  EXPECT_EQ(Elements(state.TermArray, 1, 7), (Values{0, 0, 0, 0, 0, 5368, 7091}));
  // With the borrows settled, 1584, -7102, -22400, -19078 read 1583, 2895, 7598, 0921, the
  // decimals of 16 * arctan(1/5) = 3.1583289575980921...
  EXPECT_EQ(Elements(state.SumArray, 1, 7), (Values{3, 1584, -7102, -22400, -19078, -6599, -6376}));
}

TEST(RunPhase1Plain, ElementCount3TakesTwoCalls) {
  SeriesState state = SeededState(3);
  CountingHooks hooks(&state);
  RunPhase1Plain(state, hooks);

  EXPECT_EQ(hooks.spinner_steps[1], 2);
  // The second call works on 0.0002048 and 0.000008192 with divisors 7 and 9: element 3 becomes
  // -4266 - 2925 + 91 = -7100, and scratch element 4 becomes -7142 + 222 = -6920.
  EXPECT_EQ(Elements(state.SumArray, 1, 4), (Values{3, 1584, -7100, -6920}));
  EXPECT_EQ(Elements(state.TermArray, 3, 4), (Values{819, 2000}));
  EXPECT_EQ(state.LeadIndex, 3);
  EXPECT_EQ(state.TailIndex, 3);
  EXPECT_EQ(state.Divisor, 11);
}

TEST(RunPhase1Plain, ElementCount1HasNoIteration) {
  SeriesState state = SeededState(1);
  CountingHooks hooks;
  RunPhase1Plain(state, hooks);

  // LeadIndex starts at 1, which already equals ElementCount, so the seed must come through
  // unchanged.
  EXPECT_EQ(hooks.spinner_steps[1], 0);
  EXPECT_EQ(state.Divisor, 3);
  EXPECT_EQ(Elements(state.SumArray, 0, 2), (Values{0, 3, 2000}));
  EXPECT_EQ(Elements(state.TermArray, 0, 2), (Values{0, 3, 2000}));
}

// The term times 25, in base 10000, over elements 0..last.
Values TimesTwentyFive(const Values& term) {
  Values product(term.size(), 0);
  std::int32_t carry = 0;
  for (std::size_t i = term.size(); i-- > 0;) {
    const std::int32_t v = term[i] * 25 + carry;
    // The carry is at most 24, as 9999 * 25 + 24 = 249999. For 51, 2000 the last element gives
    // 50000, so 0 with carry 5, and the next gives 51 * 25 + 5 = 1280.
    product[i] = v % 10000;
    carry = v / 10000;
  }
  return product;
}

// While the term fits the array, a half-pass divides it by 25 exactly: nothing is dropped after
// element TailIndex + 1, LeadIndex and TailIndex bound its non-zero part, and every element stays
// a digit.
TEST(ArcTan5HalfPass, KeepsTheTermExactWhileItFits) {
  constexpr std::int16_t kElementCount = 28;
  SeriesState state = SeededState(kElementCount);
  CountingHooks hooks;
  int exact_half_passes = 0;
  for (int half = 0; state.LeadIndex < kElementCount; ++half) {
    // Taken before the half-pass: dividing by 25 adds at most two decimal places, hence at most
    // one element, so a tail below ElementCount still has room for the exact quotient.
    const bool fits = state.TailIndex < kElementCount;
    const Values before = Elements(state.TermArray, 0, kElementCount + 1);
    const SumDirection direction = half % 2 == 0 ? SumDirection::kSubtract : SumDirection::kAdd;
    ArcTan5HalfPass(state, state.Divisor, direction, hooks);
    state.Divisor += 2;  // as ArcTan5Pass and the driver do after each half-pass
    const Values after = Elements(state.TermArray, 0, kElementCount + 1);

    for (int i = 0; i <= kElementCount + 1; ++i) {
      ASSERT_GE(after[i], 0) << "half-pass " << half << " element " << i;
      ASSERT_LE(after[i], 9999) << "half-pass " << half << " element " << i;
    }
    if (!fits) continue;
    ++exact_half_passes;
    ASSERT_EQ(TimesTwentyFive(after), before) << "half-pass " << half;
    ASSERT_NE(after[state.LeadIndex], 0) << "half-pass " << half;
    ASSERT_NE(after[state.TailIndex], 0) << "half-pass " << half;
    for (int i = 0; i <= kElementCount + 1; ++i) {
      if (i < state.LeadIndex || i > state.TailIndex) {
        ASSERT_EQ(after[i], 0) << "half-pass " << half << " element " << i;
      }
    }
  }
  // Keeps the exactness checks above from passing merely because they were skipped.
  EXPECT_GT(exact_half_passes, 30);
}

TEST(ArcTan5Pass, MakesABreakCheckForEveryElementStep) {
  constexpr std::int16_t kElementCount = 28;
  SeriesState state = SeededState(kElementCount);
  CountingHooks hooks;
  for (int call = 1; state.LeadIndex < kElementCount; ++call) {
    const long checks_before = hooks.checks;
    const std::int16_t lead_before = state.LeadIndex;
    ArcTan5Pass(state, state.Divisor, hooks);
    // Stands in for the driver's own step; without it the next call would start with the
    // denominator that this one ended on.
    state.Divisor += 2;
    // Each half-pass walks from LeadIndex to ElementCount at least.
    EXPECT_GE(hooks.checks - checks_before, 2 * (kElementCount - lead_before + 1))
        << "call " << call;
  }
}

TEST(RunPhase1Plain, ABreakRequestAtACheckEndsThePhaseThere) {
  SeriesState state = SeededState(28);
  CountingHooks hooks;
  hooks.break_at = 1000;
  EXPECT_THROW(RunPhase1Plain(state, hooks), BreakRequest);
  EXPECT_EQ(hooks.checks, 1000);
  EXPECT_LT(state.LeadIndex, 28);
  EXPECT_GT(hooks.spinner_steps[1], 0);
  // An unbroken run takes 38 calls: 3.2 / 25^75 is the first term below 10^-104, which puts its
  // leading digit in element 28, and half-pass 75 belongs to call 38.
  EXPECT_LT(hooks.spinner_steps[1], 38);
}

}  // namespace
}  // namespace zelmar::testing
