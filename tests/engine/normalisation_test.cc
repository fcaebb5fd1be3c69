/*
 * Checks the sweep that turns a sum with negative or oversized elements into base-10000 digits.
 * Each case loads raw elements through SumHolding, runs RunPhase4 from element ElementCount down
 * to 2, and compares the result, including the elements at both ends that must not be reduced to
 * digits. CountingHooks supplies the step counts and the break request.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/phases.h"
#include "run_guards/fatal_error.h"
#include "tests/engine/series_fixture.h"

namespace zelmar::testing {
namespace {

using Values = std::vector<std::int32_t>;

struct SweepCase {
  std::string name;
  Values before;  // elements 1 to ElementCount + 1
  Values after;
};

// A SumArray whose elements 1.. hold `values`, and element 0 a marker that the sweep must leave.
SeriesState SumHolding(const Values& values) {
  // The last value is the scratch element, so it doesn't count towards ElementCount: {3, -1, 0}
  // gives ElementCount 2 with the scratch in element 3.
  SeriesState state = EmptyState(static_cast<std::int16_t>(values.size() - 1));
  state.SumArray[0] = 77;
  for (std::size_t i = 0; i < values.size(); ++i) {
    state.SumArray[static_cast<std::int32_t>(i + 1)] = values[i];
  }
  return state;
}

TEST(RunPhase4, SettlesEveryElementIntoADigitWithOneSweep) {
  const std::vector<SweepCase> cases = {
      {"DigitCount 20, every element from 8 down to 3 borrowing",
       {3, 1417, -10733, -16408, -22066, -16152, -17354, -26164, -7508},
       {3, 1415, 9265, 3589, 7932, 3846, 2643, 3836, -7508}},
      {"borrow, borrow through a multiple of -10000, carry",
       {3, 1412, 25003, -20000, -5, 14807},
       {3, 1414, 5000, 9999, 9995, 14807}},
      {"a borrow to exactly 10000 settled by the carry",
       {3, 1415, -20000, -6920},
       {3, 1413, 0, -6920}},
      {"exactly 10000 carries 1", {3, 10000, 0}, {4, 0, 0}},
      {"exactly -1 borrows 1", {3, -1, 0}, {2, 9999, 0}},
      {"0 left alone", {3, 0, 0}, {3, 0, 0}},
      {"9999 left alone", {3, 9999, 0}, {3, 9999, 0}},
      {"a borrow through a run of zeros", {3, 0, 0, 0, -1, 0}, {2, 9999, 9999, 9999, 9999, 0}},
      {"a carry through a run of nines", {3, 9999, 9999, 9999, 10000, 0}, {4, 0, 0, 0, 0, 0}},
      {"element 1 is never brought into range, negative", {0, -1, 0}, {-1, 9999, 0}},
      {"element 1 is never brought into range, too large", {9999, 25000, 0}, {10001, 5000, 0}},
  };
  // In the second case -5 becomes 9995 and borrows 1; -20001 becomes 9999 and borrows 3; 25000
  // leaves 5000 and carries 2, so 1412 ends as 1414. The order matters: each element must take its
  // neighbour's borrow or carry before it is settled itself.
  for (const SweepCase& c : cases) {
    SeriesState state = SumHolding(c.before);
    CountingHooks hooks;
    RunPhase4(state, hooks);
    EXPECT_EQ(Elements(state.SumArray, 1, static_cast<int>(c.after.size())), c.after) << c.name;
    EXPECT_EQ(state.SumArray[0], 77) << c.name << ": element 0 is not touched";
    EXPECT_EQ(hooks.spinner_steps[4], state.ElementCount - 1)
        << c.name << ": one spinner step per element ElementCount..2";
    EXPECT_GE(hooks.checks, hooks.spinner_steps[4]) << c.name;
  }
}

TEST(RunPhase4, ElementCount1HasNoIterationAndNoSpinnerStep) {
  // Both values lie outside the digit range, so a sweep that wrongly touched either would show.
  SeriesState state = SumHolding({-5, -20000});
  CountingHooks hooks;
  RunPhase4(state, hooks);
  EXPECT_EQ(hooks.spinner_steps[4], 0);
  EXPECT_EQ(Elements(state.SumArray, 0, 2), (Values{77, -5, -20000}));
}

TEST(RunPhase4, ABreakRequestAtTheFirstCheckLeavesTheSumAsItWas) {
  const Values before = {3, 1417, -10733, -16408, -22066, -16152, -17354, -26164, -7508};
  SeriesState state = SumHolding(before);
  CountingHooks hooks;
  hooks.break_at = 1;
  EXPECT_THROW(RunPhase4(state, hooks), BreakRequest);
  // Holds only while the first check comes before the first write to the sum.
  EXPECT_EQ(Elements(state.SumArray, 1, 9), before);
  EXPECT_EQ(hooks.spinner_steps[4], 0);
}

}  // namespace
}  // namespace zelmar::testing
