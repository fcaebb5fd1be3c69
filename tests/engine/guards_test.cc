/*
 * Runs the phases on states spoiled by hand and checks that each case ends with its expected fatal
 * message. StartingState builds a genuine state up to the start of a phase, spoil overwrites a few
 * fields, and phase then runs on the result. The values are chosen so that the step named by the
 * case is the one that fails, not an earlier one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/phases.h"
#include "tests/engine/series_fixture.h"

namespace zelmar::testing {
namespace {

enum class Start { kSeeded, kAfterPhase1, kAfterPhase2 };

struct GuardCase {
  std::string name;
  Start start;
  std::function<void(SeriesState&)> spoil;  // applied to the state just before the phase runs
  std::function<void(SeriesState&, PhaseHooks&)> phase;
  const char* message;
};

// A true state of a run with ElementCount 6, at the start of a phase.
SeriesState StartingState(Start start) {
  SeriesState state = SeededState(6);
  CountingHooks hooks;
  if (start != Start::kSeeded) RunPhase1Plain(state, hooks);
  // kAfterPhase2 passes both conditions, so phase 2 always has phase 1 behind it.
  if (start == Start::kAfterPhase2) RunPhase2(state, hooks);
  return state;
}

// These wrappers fit a single pass to GuardCase::phase. Without the driver's loop around it, a
// pass can be run with a LeadIndex already past ElementCount, where the loop would make no call.
void Pass5(SeriesState& state, PhaseHooks& hooks) { ArcTan5Pass(state, state.Divisor, hooks); }
void Pass239(SeriesState& state, PhaseHooks& hooks) { ArcTan239Pass(state, state.Divisor, hooks); }

// Values that no run produces, placed where a guard must catch them; each case names the guard.
TEST(EngineGuards, EndTheRunWithTheirMessage) {
  // The spoiled sums sit close enough to a limit for the first amount to cross it: the first
  // half-pass takes 6666 off element 3, more than the 100 left above INT32_MIN.
  const std::vector<GuardCase> cases = {
      {"phase 1: a SumArray element taken below the 32-bit range", Start::kSeeded,
       [](SeriesState& s) { s.SumArray[3] = INT32_MIN + 100; }, Pass5, "Overflow"},
      {"phase 1: TailIndex + 1 beyond 16 bits", Start::kSeeded,
       [](SeriesState& s) { s.TailIndex = INT16_MAX; }, Pass5, "Overflow"},
      {"phase 1: Divisor + 2 between the half-passes beyond 32 bits", Start::kSeeded,
       [](SeriesState& s) {
         s.LeadIndex = 7;  // nothing left to divide, so no quotient by Divisor is formed
         s.TailIndex = 6;
         s.Divisor = INT32_MAX;
       },
       Pass5, "Overflow"},
      {"phase 1: LeadIndex below the array", Start::kSeeded,
       [](SeriesState& s) { s.LeadIndex = -1; }, Pass5, "Subscript out of range"},
      {"phase 1: TailIndex beyond the scratch element", Start::kSeeded,
       [](SeriesState& s) { s.TailIndex = 7; }, Pass5, "Subscript out of range"},
      {"phase 2: a SumArray element taken below the 32-bit range", Start::kAfterPhase1,
       [](SeriesState& s) { s.SumArray[2] = INT32_MIN; }, RunPhase2, "Overflow"},
      {"phase 3: a SumArray element added beyond the 32-bit range", Start::kAfterPhase2,
       [](SeriesState& s) { s.SumArray[4] = INT32_MAX; }, Pass239, "Overflow"},
      {"phase 3: the second divisor beyond 32 bits", Start::kAfterPhase2,
       [](SeriesState& s) { s.Divisor = INT32_MAX - 1; }, Pass239, "Overflow"},
      {"phase 3: Divisor + 4 after a call beyond 32 bits", Start::kAfterPhase2,
       [](SeriesState& s) {
         s.LeadIndex = 5;  // the last live element: the call has nothing to divide by Divisor
         s.TermArray[5] = 0;
         s.TermArray[6] = 0;
         // The pass's own Divisor + 2 gives INT32_MAX - 1 and still fits; the driver's + 4 is what
         // overflows.
         s.Divisor = INT32_MAX - 3;
       },
       RunPhase3Plain, "Overflow"},
      {"phase 3: LeadIndex beyond the scratch element", Start::kAfterPhase2,
       [](SeriesState& s) { s.LeadIndex = 8; }, Pass239, "Subscript out of range"},
      {"phase 4: a carry into element 1 beyond the 32-bit range", Start::kAfterPhase2,
       [](SeriesState& s) {
         s.SumArray[1] = INT32_MAX;
         s.SumArray[2] = 10000;
         // Left as they were, the negative elements below would borrow from element 2, bring it
         // under 10000 and so prevent the carry.
         for (int i = 3; i <= 6; ++i) s.SumArray[i] = 0;
       },
       RunPhase4, "Overflow"},
      {"phase 4: a borrow from element 1 below the 32-bit range", Start::kAfterPhase2,
       [](SeriesState& s) {
         s.SumArray[1] = INT32_MIN;
         for (int i = 3; i <= 6; ++i) s.SumArray[i] = 0;
         // -1 needs a borrow of 1, which element 1 at INT32_MIN cannot give.
         s.SumArray[2] = -1;
       },
       RunPhase4, "Overflow"},
  };
  for (const GuardCase& c : cases) {
    // Built afresh for each case, since a spoiled state is of no use to the next one.
    SeriesState state = StartingState(c.start);
    c.spoil(state);
    CountingHooks hooks;
    EXPECT_EQ(FatalMessageOf([&] { c.phase(state, hooks); }), c.message) << c.name;
  }
}

}  // namespace
}  // namespace zelmar::testing
