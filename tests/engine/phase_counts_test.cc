/*
 * Runs the engine from seeded states and checks how many calls phases 1 and 3 make, counted as
 * spinner steps, and where Divisor stands after each. The small sizes go through both the plain
 * and the dispatched form, the largest through the dispatcher alone, phase by phase. Phase 1's
 * Divisor must be read before phase 2 runs, so it is checked in a run of its own or between the
 * phases.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/phases.h"
#include "tests/engine/series_fixture.h"

namespace zelmar::testing {
namespace {

struct CountRow {
  std::int16_t element_count;
  long phase1_calls;
  std::int32_t divisor_after_phase1;
  long phase3_calls;
  std::int32_t divisor_after_phase3;
};

void ExpectCounts(const CountRow& row, Form form) {
  SeriesState state = SeededState(row.element_count);
  CountingHooks hooks;
  RunSeries(state, form, hooks);  // phase 2 sets Divisor to 3 again, so phase 1's is noted below
  EXPECT_EQ(hooks.spinner_steps[1], row.phase1_calls)
      << "ElementCount " << row.element_count << " " << FormName(form);
  EXPECT_EQ(hooks.spinner_steps[3], row.phase3_calls)
      << "ElementCount " << row.element_count << " " << FormName(form);
  EXPECT_EQ(state.Divisor, row.divisor_after_phase3)
      << "ElementCount " << row.element_count << " " << FormName(form);
  EXPECT_GE(state.LeadIndex, row.element_count);
}

void ExpectPhase1Divisor(const CountRow& row, Form form) {
  SeriesState state = SeededState(row.element_count);
  CountingHooks hooks;
  if (form == Form::kPlain) {
    RunPhase1Plain(state, hooks);
  } else {
    RunPhase1(state, hooks);
  }
  EXPECT_EQ(state.Divisor, row.divisor_after_phase1)
      << "ElementCount " << row.element_count << " " << FormName(form);
  EXPECT_GE(state.LeadIndex, row.element_count);
}

TEST(PhaseCounts, CallsAndDivisorOfPhases1And3) {
  // Divisor starts at 3 and gains 4 per call in either phase, so in every row it ends at 3 + 4 *
  // calls: 38 calls give 3 + 152 = 155.
  const std::vector<CountRow> rows = {
      {3, 2, 11, 1, 7},
      {6, 6, 27, 2, 11},
      {28, 38, 155, 11, 47},
      {253, 360, 1443, 106, 427},
      {1253, 1790, 7163, 526, 2107},
  };
  for (const CountRow& row : rows) {
    for (const Form form : {Form::kPlain, Form::kDispatched}) {
      ExpectPhase1Divisor(row, form);
      ExpectCounts(row, form);
    }
  }
}

// The largest arrays that ZELMAR_B admits: no guard fires, Divisor peaks at 187497 in the last
// call of phase 1 (and stands at 187499 after the driver's addition).
TEST(PhaseCountsLarge, ElementCount32765RunsWithoutAGuardFiring) {
  // DigitCount 131051 leads to this size: 131051 / 4 + 3 = 32762 + 3 = 32765.
  const CountRow row = {32765, 46874, 187499, 13776, 55107};
  SeriesState state = SeededState(row.element_count);
  CountingHooks hooks;
  // A throw ends the test here, so the later phases do not run on a half-finished state.
  ASSERT_NO_THROW(RunPhase1(state, hooks));
  EXPECT_EQ(hooks.spinner_steps[1], row.phase1_calls);
  EXPECT_EQ(state.Divisor, row.divisor_after_phase1);
  ASSERT_NO_THROW(RunPhase2(state, hooks));
  ASSERT_NO_THROW(RunPhase3(state, hooks));
  EXPECT_EQ(hooks.spinner_steps[3], row.phase3_calls);
  EXPECT_EQ(state.Divisor, row.divisor_after_phase3);
}

}  // namespace
}  // namespace zelmar::testing
