/*
 * Checks the 4 * arctan(1/239) part of the pi sum against worked values. Phase 2 forms 4/239 and
 * takes it off the sum; phase 3 brings in the later terms, two per call. The phases share one
 * SeriesState and must run in order, so AfterPhase2 builds the starting state with the real
 * earlier phases. Small element counts are held to exact arrays, while the last test follows whole
 * phase 3 runs and checks rules instead of values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/phases.h"
#include "tests/engine/series_fixture.h"

namespace zelmar::testing {
namespace {

using Values = std::vector<std::int32_t>;

// The state that phase 3 starts from: phases 1 and 2 done.
SeriesState AfterPhase2(std::int16_t element_count, CountingHooks& hooks) {
  SeriesState state = SeededState(element_count);
  // Phase 1 is needed even by tests that look at the term alone: it leaves the value in the
  // scratch element, ElementCount + 1, and the sum that phase 2 subtracts from.
  RunPhase1Plain(state, hooks);
  RunPhase2(state, hooks);
  return state;
}

TEST(RunPhase2, ElementCount4FormsFourOver239ToTwelvePlaces) {
  CountingHooks hooks;
  SeriesState state = AfterPhase2(4, hooks);
  // 4/239 is 0.016736401673..., which at four decimals per element from element 2 on reads 0167,
  // 3640, 1673.
  EXPECT_EQ(Elements(state.TermArray, 2, 4), (Values{167, 3640, 1673}));
  EXPECT_EQ(hooks.spinner_steps[2], 3) << "one spinner step per element 2..4";
  EXPECT_EQ(state.Divisor, 3);
  EXPECT_EQ(state.LeadIndex, 2);
}

TEST(RunPhase2, ElementCount6TakesTheFirstTermOffTheSum) {
  CountingHooks hooks;
  SeriesState state = AfterPhase2(6, hooks);
  EXPECT_EQ(Elements(state.TermArray, 1, 6), (Values{0, 167, 3640, 1673, 6401, 6736}));
  EXPECT_EQ(state.TermArray[7], 7091) << "the scratch element keeps what phase 1 left";
  // Phase 1 leaves 1584 and -7102 in elements 2 and 3; 1584 - 167 = 1417 and -7102 - 3640 =
  // -10742. Nothing is borrowed here, so elements may stay negative until phase 4.
  EXPECT_EQ(Elements(state.SumArray, 1, 7),
            (Values{3, 1417, -10742, -24073, -25479, -13335, -6376}));
  EXPECT_EQ(hooks.spinner_steps[2], 5);
  EXPECT_GE(hooks.checks, hooks.spinner_steps[1] + hooks.spinner_steps[2]);
}

TEST(ArcTan239Pass, ElementCount6FirstAndSecondCall) {
  CountingHooks hooks;
  SeriesState state = AfterPhase2(6, hooks);

  // The call adds 4/239^3 over 3 and takes off 4/239^5 over 5, leaving 4/239^5 in TermArray.
  // Element 4 of the sum shows both: -24073 + 7666 - 1 = -16408.
  ArcTan239Pass(state, state.Divisor, hooks);
  EXPECT_EQ(Elements(state.TermArray, 2, 7), (Values{167, 0, 5, 1294, 4628, 7091}))
      << "element 2 left stale, element 7 left from phase 1";
  EXPECT_EQ(state.LeadIndex, 4);
  EXPECT_EQ(Elements(state.SumArray, 1, 7),
            (Values{3, 1417, -10733, -16408, -22066, -17427, -6376}));
  EXPECT_EQ(state.Divisor, 3) << "the pass does not change Divisor";

  state.Divisor += 4;
  const Values sum_after_first = Elements(state.SumArray, 1, 7);
  // 4/239^7 shows as 8979 in element 6; a seventh of it, 1282, takes the sum from -17427 to
  // -16145. The term after it lies wholly past element 6.
  ArcTan239Pass(state, state.Divisor, hooks);
  EXPECT_EQ(Elements(state.TermArray, 5, 6), (Values{0, 0}));
  EXPECT_EQ(state.LeadIndex, 7);
  Values expected_sum = sum_after_first;
  expected_sum[5] = -16145;  // element 6
  EXPECT_EQ(Elements(state.SumArray, 1, 7), expected_sum);
  EXPECT_EQ(state.Divisor, 7);
}

TEST(RunPhase3Plain, ElementCount6TakesTwoCallsAndEndsWithDivisor11) {
  CountingHooks hooks;
  SeriesState state = AfterPhase2(6, hooks);
  // Bound to the state, so it can be made only once the state exists; its record then starts with
  // phase 3.
  CountingHooks phase3_hooks(&state);
  RunPhase3Plain(state, phase3_hooks);

  EXPECT_EQ(phase3_hooks.spinner_steps[3], 2);
  EXPECT_EQ(phase3_hooks.divisor_at_step, (Values{7, 11}))
      << "each spinner step follows the driver's Divisor + 4";
  EXPECT_EQ(state.Divisor, 11);
  EXPECT_EQ(state.LeadIndex, 7);
  EXPECT_EQ(Elements(state.SumArray, 1, 7),
            (Values{3, 1417, -10733, -16408, -22066, -16145, -6376}));
}

TEST(RunPhase3Plain, ElementCount3ReadsTheScratchElementLeftByPhase1) {
  CountingHooks hooks;
  SeriesState state = AfterPhase2(3, hooks);
  ASSERT_EQ(state.TermArray[4], 2000);
  // Element 3 becomes zero and the 2000 in scratch element 4 does not, so LeadIndex stops at 4,
  // past ElementCount, after one call.
  RunPhase3Plain(state, hooks);
  EXPECT_EQ(hooks.spinner_steps[3], 1);
  EXPECT_EQ(state.LeadIndex, 4);
  EXPECT_EQ(state.Divisor, 7);
}

TEST(RunPhase3Plain, ElementCount1HasNoIterationInPhase2Or3) {
  CountingHooks hooks;
  SeriesState state = AfterPhase2(1, hooks);
  RunPhase3Plain(state, hooks);
  EXPECT_EQ(hooks.spinner_steps[1] + hooks.spinner_steps[2] + hooks.spinner_steps[3], 0);
  EXPECT_EQ(Elements(state.SumArray, 0, 2), (Values{0, 3, 2000}));
  EXPECT_EQ(state.Divisor, 3);
  EXPECT_EQ(state.LeadIndex, 2);
}

// Over a whole phase 3: LeadIndex moves on by 2 or 3 per call and lands on the first non-zero
// element, the element it left is not changed, every term element stays a digit, and each
// element step of the sweep makes a break check.
TEST(ArcTan239Pass, LeadIndexMovesTwoOrThreeAndLandsOnTheFirstNonZeroElement) {
  for (const std::int16_t element_count : {std::int16_t{28}, std::int16_t{253}}) {
    CountingHooks hooks;
    SeriesState state = AfterPhase2(element_count, hooks);
    int moves_of[4] = {};
    for (int call = 1; state.LeadIndex < element_count; ++call) {
      const std::int16_t lead = state.LeadIndex;
      const std::int16_t lead_element = state.TermArray[lead];
      const long checks_before = hooks.checks;
      ArcTan239Pass(state, state.Divisor, hooks);
      state.Divisor += 4;

      const int moved = state.LeadIndex - lead;
      // A call divides the term by 239^4, about 3.3e9 or 9.5 decimal places, which is between two
      // and three elements. The assertion also keeps moved a valid index into moves_of.
      ASSERT_TRUE(moved == 2 || moved == 3)
          << "ElementCount " << element_count << " call " << call << " moved " << moved;
      ++moves_of[moved];
      EXPECT_EQ(state.TermArray[lead], lead_element)
          << "ElementCount " << element_count << " call " << call;
      EXPECT_GE(hooks.checks - checks_before, element_count - lead)
          << "ElementCount " << element_count << " call " << call;
      for (int i = lead + 1; i <= element_count; ++i) {
        ASSERT_GE(state.TermArray[i], 0) << "call " << call << " element " << i;
        ASSERT_LE(state.TermArray[i], 9999) << "call " << call << " element " << i;
        if (i < state.LeadIndex) {
          ASSERT_EQ(state.TermArray[i], 0) << "call " << call << " element " << i;
        }
      }
      // Once LeadIndex is past ElementCount no live element is left to be non-zero.
      if (state.LeadIndex <= element_count) {
        EXPECT_NE(state.TermArray[state.LeadIndex], 0)
            << "ElementCount " << element_count << " call " << call;
      }
    }
    EXPECT_GT(moves_of[2], 0) << "ElementCount " << element_count;
    EXPECT_GT(moves_of[3], 0) << "ElementCount " << element_count;
  }
}

}  // namespace
}  // namespace zelmar::testing
