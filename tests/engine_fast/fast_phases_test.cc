#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/fast/phase1_arctan5.h"
#include "engine/fast/phase3_arctan239.h"
#include "engine/fast/wavefront.h"
#include "engine/phases.h"
#include "run_guards/fatal_error.h"
#include "tests/engine/series_fixture.h"
#include "tests/engine_fast/phase_digest.h"

namespace zelmar::testing {
namespace {

using Phase = std::function<void(SeriesState&, PhaseHooks&)>;

// 0 in an optimised build; 1 under the sanitizers and the emulator of a cross build; 2 under
// valgrind.
constexpr int Slowness() {
#ifdef ZELMAR_SLOW_BUILD
  return ZELMAR_SLOW_BUILD;
#else
  return 0;
#endif
}

struct FastRunner {
  std::string name;
  Phase phase1;
  Phase phase3;
  int threads = 1;
};

// The threaded wavefront with stretches much shorter than in a run, so that the small sizes of
// these tests are cut into many: 2 and 3 threads, an odd prime, and more threads than stretches.
constexpr int kTestStretch = 16;

FastRunner ThreadedRunner(int threads) {
  const WavefrontPlan plan{threads, kTestStretch};
  const VectorUnit unit = DetectVectorUnit();
  return {std::to_string(threads) + " threads",
          [plan, unit](SeriesState& s, PhaseHooks& h) { RunPhase1Fast(s, h, unit, plan); },
          [plan, unit](SeriesState& s, PhaseHooks& h) { RunPhase3Fast(s, h, unit, plan); },
          threads};
}

// The fast forms this processor can run, on one thread and on several, and the dispatcher that
// the driver calls.
std::vector<FastRunner> FastRunners() {
  std::vector<FastRunner> runners = {
      {"dispatched", RunPhase1, RunPhase3},
      {"portable",
       [](SeriesState& s, PhaseHooks& h) { RunPhase1Fast(s, h, VectorUnit::kPortable); },
       [](SeriesState& s, PhaseHooks& h) { RunPhase3Fast(s, h, VectorUnit::kPortable); }},
  };
  if (DetectVectorUnit() == VectorUnit::kAvx2Fma) {
    runners.push_back(
        {"avx2", [](SeriesState& s, PhaseHooks& h) { RunPhase1Fast(s, h, VectorUnit::kAvx2Fma); },
         [](SeriesState& s, PhaseHooks& h) { RunPhase3Fast(s, h, VectorUnit::kAvx2Fma); }});
  }
  if (DetectVectorUnit() == VectorUnit::kNeon) {
    runners.push_back(
        {"neon", [](SeriesState& s, PhaseHooks& h) { RunPhase1Fast(s, h, VectorUnit::kNeon); },
         [](SeriesState& s, PhaseHooks& h) { RunPhase3Fast(s, h, VectorUnit::kNeon); }});
  }
  if (kEngineThreads) {
    for (const int threads : {2, 3, 7, 64}) runners.push_back(ThreadedRunner(threads));
  }
  return runners;
}

// A copy with arrays of the same size, whatever ElementCount says.
SeriesState CopyOf(const SeriesState& state) {
  const int upper_bound = state.SumArray.upper_bound();
  SeriesState copy = EmptyState(static_cast<std::int16_t>(upper_bound - 1));
  for (int i = 0; i <= upper_bound; ++i) {
    copy.SumArray[i] = state.SumArray[i];
    copy.TermArray[i] = state.TermArray[i];
  }
  copy.ElementCount = state.ElementCount;
  copy.Divisor = state.Divisor;
  copy.LeadIndex = state.LeadIndex;
  copy.TailIndex = state.TailIndex;
  return copy;
}

// The first element where the arrays differ, or -1.
template <class Array>
int FirstDifference(const Array& a, const Array& b, int upper_bound) {
  for (int i = 0; i <= upper_bound; ++i) {
    if (a[i] != b[i]) return i;
  }
  return -1;
}

void ExpectSameState(const SeriesState& fast, const SeriesState& plain, const std::string& label) {
  const int upper_bound = plain.SumArray.upper_bound();
  EXPECT_EQ(FirstDifference(fast.SumArray, plain.SumArray, upper_bound), -1)
      << label << ": first element of SumArray that differs";
  EXPECT_EQ(FirstDifference(fast.TermArray, plain.TermArray, upper_bound), -1)
      << label << ": first element of TermArray that differs";
  EXPECT_EQ(fast.Divisor, plain.Divisor) << label;
  EXPECT_EQ(fast.LeadIndex, plain.LeadIndex) << label;
  EXPECT_EQ(fast.TailIndex, plain.TailIndex) << label;
}

struct HookedRun {
  SeriesState state;
  CountingHooks hooks;
};

HookedRun Run(const SeriesState& start, const Phase& phase) {
  HookedRun run{CopyOf(start), CountingHooks()};
  run.hooks = CountingHooks(&run.state);
  phase(run.state, run.hooks);
  return run;
}

// Runs the plain form once and each fast form on copies of `start` and compares the states and
// what the hooks saw: the spinner steps of the phase, Divisor at each of them, and a break check
// before each. Returns the plain form's state.
SeriesState ExpectSamePhase(const SeriesState& start, int phase, const std::string& label) {
  HookedRun plain = Run(start, phase == 1 ? Phase(RunPhase1Plain) : Phase(RunPhase3Plain));
  for (const FastRunner& runner : FastRunners()) {
    const HookedRun fast = Run(start, phase == 1 ? runner.phase1 : runner.phase3);
    const std::string name = label + " phase " + std::to_string(phase) + " " + runner.name;
    ExpectSameState(fast.state, plain.state, name);
    EXPECT_EQ(fast.hooks.spinner_steps, plain.hooks.spinner_steps) << name;
    EXPECT_EQ(fast.hooks.divisor_at_step, plain.hooks.divisor_at_step) << name;
    EXPECT_GT(fast.hooks.checks, fast.hooks.spinner_steps[static_cast<std::size_t>(phase)])
        << name << ": break checks";
  }
  return std::move(plain.state);
}

// Phase 1 from `start`, then phase 3 from the plain form's state after phases 1 and 2, each fast
// form against the plain one.
// Every state that a run of the programs reaches at the start of phase 1 or 3 is one for which
// the dispatcher picks the fast form.
void ExpectSameSeries(const SeriesState& start, const std::string& label) {
  const bool phase1_has_calls = start.LeadIndex < start.ElementCount;
  EXPECT_EQ(Phase1FastFormApplies(start), phase1_has_calls) << label;
  SeriesState after_phase2 = ExpectSamePhase(start, 1, label);
  CountingHooks hooks;
  RunPhase2(after_phase2, hooks);
  const bool phase3_has_calls = after_phase2.LeadIndex < after_phase2.ElementCount;
  EXPECT_EQ(Phase3FastFormApplies(after_phase2), phase3_has_calls) << label;
  ExpectSamePhase(after_phase2, 3, label);
}

std::string ElementCountLabel(int element_count) {
  return "ElementCount " + std::to_string(element_count);
}

// DigitCount -11 to 3000 (under valgrind every size to 200 and a stride beyond).
TEST(FastPhases, MatchThePlainFormForEveryElementCountUpTo753) {
  const int stride_beyond_200 = Slowness() > 1 ? 37 : 1;
  for (int n = 1; n <= 753; n += n < 200 ? 1 : stride_beyond_200) {
    ExpectSameSeries(SeededState(static_cast<std::int16_t>(n)), ElementCountLabel(n));
    if (HasFailure()) return;
  }
}

// Phase 1 taken up after any number of plain calls: every way in which the runs of calls that
// the fast form takes together can fall against TailIndex reaching ElementCount and the end.
TEST(FastPhases, MatchThePlainFormFromAnyCallOfPhase1) {
  constexpr std::int16_t kElementCount = 120;
  SeriesState start = SeededState(kElementCount);
  CountingHooks hooks;
  for (int calls = 0; start.LeadIndex < kElementCount; ++calls) {
    ExpectSameSeries(
        start, ElementCountLabel(kElementCount) + " after " + std::to_string(calls) + " calls");
    if (HasFailure()) return;
    ArcTan5Pass(start, start.Divisor, hooks);
    start.Divisor += 2;
  }
}

// At this size sweeps run on after TailIndex has reached ElementCount, through the scratch
// element: from every call, the sweeps before the switch, the sweep whose first half-passes end
// at ElementCount and whose later ones run through the scratch element (at every place of the
// switch among its half-passes), the sweeps after it and the single calls at the end fall in
// every way against one another.
TEST(FastPhases, MatchThePlainFormFromAnyCallOfPhase1AcrossTheScratchElement) {
  constexpr std::int16_t kElementCount = 300;
  constexpr int kHalfPassesPerSweep = kArcTan5Chains * kArcTan5HalfPassesPerChain;
  SeriesState start = SeededState(kElementCount);
  CountingHooks hooks;
  bool swept_across_switch = false;
  bool swept_after_switch = false;
  for (int calls = 0; start.LeadIndex < kElementCount; ++calls) {
    ASSERT_TRUE(Phase1FastFormApplies(start)) << calls;
    ExpectSamePhase(
        start, 1, ElementCountLabel(kElementCount) + " after " + std::to_string(calls) + " calls");
    if (HasFailure()) return;
    const bool room = start.LeadIndex + kHalfPassesPerSweep + kArcTan5Chains <= kElementCount;
    swept_across_switch |= room && start.TailIndex < kElementCount &&
                           start.TailIndex + kHalfPassesPerSweep > kElementCount;
    swept_after_switch |= room && start.TailIndex == kElementCount;
    ArcTan5Pass(start, start.Divisor, hooks);
    start.Divisor += 2;
  }
  EXPECT_TRUE(swept_across_switch) << "no sweep begins close enough to the switch to cross it";
  EXPECT_TRUE(swept_after_switch) << "the size leaves no room for sweeps after the switch";
}

// The largest divisors the fast forms accept: Divisor as high as the range checks let it start
// for the calls the phase may need, so that the composed divisors of the last sweeps come within
// about a thousand of 390625 * 214748 (phase 1) and 57121 * 214748 (phase 3); and one step beyond,
// where the dispatcher leaves the phase to the plain form.
TEST(FastPhases, MatchThePlainFormWithTheLargestDivisors) {
  constexpr std::int16_t kElementCount = 200;
  constexpr std::int32_t kLargest = 214748;
  SeriesState phase1_start = SeededState(kElementCount);
  const std::int32_t phase1_calls = (3 * (kElementCount - phase1_start.LeadIndex) + 1) / 2 + 1;
  phase1_start.Divisor = kLargest - 4 * phase1_calls;
  ASSERT_TRUE(Phase1FastFormApplies(phase1_start));
  SeriesState phase3_start = ExpectSamePhase(phase1_start, 1, "largest divisors");
  SeriesState beyond = CopyOf(phase1_start);
  beyond.Divisor += 1;
  EXPECT_FALSE(Phase1FastFormApplies(beyond));

  CountingHooks hooks;
  RunPhase2(phase3_start, hooks);
  const std::int32_t phase3_calls = (kElementCount - phase3_start.LeadIndex + 1) / 2 + 1;
  phase3_start.Divisor = kLargest - 4 * phase3_calls - 2;
  ASSERT_TRUE(Phase3FastFormApplies(phase3_start));
  ExpectSamePhase(phase3_start, 3, "largest divisors");
  beyond = CopyOf(phase3_start);
  beyond.Divisor += 1;
  EXPECT_FALSE(Phase3FastFormApplies(beyond));
}

TEST(FastPhases, MatchThePlainFormFromAnyCallOfPhase3) {
  constexpr std::int16_t kElementCount = 150;
  SeriesState start = SeededState(kElementCount);
  CountingHooks hooks;
  RunPhase1Plain(start, hooks);
  RunPhase2(start, hooks);
  for (int calls = 0; start.LeadIndex < kElementCount; ++calls) {
    ExpectSamePhase(start, 3, "after " + std::to_string(calls) + " calls");
    if (HasFailure()) return;
    ArcTan239Pass(start, start.Divisor, hooks);
    start.Divisor += 4;
  }
}

// The large sizes against the plain form's stored digests (tools/record_phase_digests.cc), each
// fast form running phases 1 to 3 from the seeded state; under the sanitizers only the first two,
// under valgrind only the first.
class FastPhasesLarge : public ::testing::TestWithParam<int> {};

// `got` against the stored digest of its DigitCount and phase.
void ExpectStoredDigest(const PhaseDigest& got, const std::string& label) {
  const std::optional<PhaseDigest> stored =
      StoredDigest(ZELMAR_PHASE_DIGESTS, got.digit_count, got.phase);
  ASSERT_TRUE(stored.has_value()) << label << ": no digest stored";
  EXPECT_EQ(Differences(got, *stored), "") << label;
}

TEST_P(FastPhasesLarge, MatchTheStoredDigestsOfThePlainForm) {
  const int digit_count = GetParam();
  const int largest_here = Slowness() == 0 ? 131051 : Slowness() == 1 ? 65519 : 10000;
  if (digit_count > largest_here) GTEST_SKIP() << "too slow in this build";
  for (const FastRunner& runner : FastRunners()) {
    const std::string label = "DigitCount " + std::to_string(digit_count) + " " + runner.name;
    const SeriesDigests digests = DigestSeries(digit_count, runner.phase1, runner.phase3);
    EXPECT_TRUE(digests.phase1_fast_form_applies) << label;
    EXPECT_TRUE(digests.phase3_fast_form_applies) << label;
    ExpectStoredDigest(digests.phase1, label + " phase 1");
    ExpectStoredDigest(digests.phase3, label + " phase 3");
    EXPECT_GT(digests.phase1_checks, digests.phase1.spinner_steps[1]) << label << ": break checks";
    EXPECT_GT(digests.phase3_checks, digests.phase3.spinner_steps[3]) << label << ": break checks";
  }
}

INSTANTIATE_TEST_SUITE_P(DigitCounts, FastPhasesLarge, ::testing::ValuesIn(kLargeDigitCounts));

// The stored digests are the plain form's: at the smallest large size it is run again here.
TEST(StoredPhaseDigests, AreThoseOfThePlainForm) {
  const int digit_count = kLargeDigitCounts[0];
  const SeriesDigests digests = DigestSeries(digit_count, RunPhase1Plain, RunPhase3Plain);
  ExpectStoredDigest(digests.phase1, "plain phase 1");
  ExpectStoredDigest(digests.phase3, "plain phase 3");
}

// A break request is acted on at the first break check after it: the fast forms check before
// every spinner step, so a request at check m leaves m - 2 spinner steps done (the phase checks
// once before its first call).
TEST(FastPhases, ABreakRequestEndsThePhaseBeforeTheNextSpinnerStep) {
  SeriesState phase1_start = SeededState(200);
  SeriesState phase3_start = CopyOf(phase1_start);
  CountingHooks hooks;
  RunPhase1Plain(phase3_start, hooks);
  RunPhase2(phase3_start, hooks);
  for (const FastRunner& runner : FastRunners()) {
    if (runner.threads > 1) continue;  // the calling thread checks while it waits, too
    for (const long break_at : {1L, 2L, 3L, 8L, 9L, 40L}) {
      for (const int phase : {1, 3}) {
        SeriesState state = CopyOf(phase == 1 ? phase1_start : phase3_start);
        CountingHooks breaking;
        breaking.break_at = break_at;
        const Phase& run = phase == 1 ? runner.phase1 : runner.phase3;
        EXPECT_THROW(run(state, breaking), BreakRequest)
            << runner.name << " phase " << phase << " break at check " << break_at;
        EXPECT_EQ(breaking.spinner_steps[static_cast<std::size_t>(phase)],
                  std::max(0L, break_at - 2))
            << runner.name << " phase " << phase << " break at check " << break_at;
      }
    }
  }
}

// On several threads the calling thread also checks while it waits for the tasks, as often as
// they make it wait: a request at check m leaves at most m - 2 spinner steps done, and the phase
// ends with the request once the tasks it cancelled are over, before and during the wavefront
// and in the calls on one thread after it.
TEST(FastPhases, ABreakRequestEndsAThreadedPhase) {
  if (!kEngineThreads) GTEST_SKIP() << "built without the task library: no threaded phase";
  constexpr std::int16_t kElementCount = 600;
  SeriesState phase1_start = SeededState(kElementCount);
  SeriesState phase3_start = CopyOf(phase1_start);
  CountingHooks hooks;
  RunPhase1Plain(phase3_start, hooks);
  RunPhase2(phase3_start, hooks);
  CountingHooks whole_phase3;
  SeriesState unbroken = CopyOf(phase3_start);
  RunPhase3Plain(unbroken, whole_phase3);
  for (const int threads : {2, 3, 7}) {
    const FastRunner runner = ThreadedRunner(threads);
    for (const long break_at : {1L, 2L, 5L, 30L, 150L, 240L}) {
      for (const int phase : {1, 3}) {
        const std::string label = runner.name + " phase " + std::to_string(phase) +
                                  " break at check " + std::to_string(break_at);
        auto state =
            std::make_unique<SeriesState>(CopyOf(phase == 1 ? phase1_start : phase3_start));
        CountingHooks breaking;
        breaking.break_at = break_at;
        const Phase& run = phase == 1 ? runner.phase1 : runner.phase3;
        EXPECT_THROW(run(*state, breaking), BreakRequest) << label;
        EXPECT_EQ(breaking.checks, break_at) << label << ": checks after the request";
        EXPECT_LE(breaking.spinner_steps[static_cast<std::size_t>(phase)],
                  std::max(0L, break_at - 2))
            << label;
        state.reset();  // a task still at work would now write to freed arrays
      }
    }
  }
  EXPECT_GT(whole_phase3.spinner_steps[3], 240) << "the latest requests come within phase 3";
}

struct SpoiltCase {
  std::string name;
  std::function<void(SeriesState&)> spoil;
};

// Runs the dispatcher and the plain form on copies of `start`: the same report, or the same state.
void ExpectSameOutcome(const SeriesState& start, const Phase& dispatched, const Phase& plain,
                       const std::string& label) {
  SeriesState plain_state = CopyOf(start);
  CountingHooks plain_hooks;
  const std::string plain_report = FatalMessageOf([&] { plain(plain_state, plain_hooks); });
  SeriesState dispatched_state = CopyOf(start);
  CountingHooks dispatched_hooks;
  const std::string dispatched_report =
      FatalMessageOf([&] { dispatched(dispatched_state, dispatched_hooks); });
  EXPECT_EQ(dispatched_report, plain_report) << label;
  if (plain_report.empty()) ExpectSameState(dispatched_state, plain_state, label);
}

// States that no run reaches, where a guard of the plain form fires or where the fast form's
// shortcuts would not hold: the dispatcher must leave them to the plain form.
TEST(FastPhases, StatesOutsideTheirRangesAreLeftToThePlainForm) {
  constexpr std::int16_t kElementCount = 40;
  SeriesState phase1_start = SeededState(kElementCount);
  CountingHooks hooks;
  for (int calls = 0; calls < 8; ++calls) {
    ArcTan5Pass(phase1_start, phase1_start.Divisor, hooks);
    phase1_start.Divisor += 2;
  }
  const std::vector<SpoiltCase> phase1_cases = {
      {"a SumArray element near the bottom of 32 bits",
       [](SeriesState& s) { s.SumArray[20] = INT32_MIN + 5000; }},
      {"TailIndex beyond the scratch element", [](SeriesState& s) { s.TailIndex = 42; }},
      {"LeadIndex on element 0", [](SeriesState& s) { s.LeadIndex = 0; }},
      {"a non-zero element after TailIndex",
       [](SeriesState& s) { s.TermArray[s.TailIndex + 2] = 7; }},
      {"the last live element zero", [](SeriesState& s) { s.TermArray[s.TailIndex] = 0; }},
      {"the first live element zero", [](SeriesState& s) { s.TermArray[s.LeadIndex] = 0; }},
      {"a term element above 9999", [](SeriesState& s) { s.TermArray[s.LeadIndex + 1] = 12000; }},
      {"Divisor 1", [](SeriesState& s) { s.Divisor = 1; }},
      {"ElementCount short of the arrays", [](SeriesState& s) { s.ElementCount = 30; }},
  };
  for (const SpoiltCase& c : phase1_cases) {
    SeriesState state = CopyOf(phase1_start);
    c.spoil(state);
    EXPECT_FALSE(Phase1FastFormApplies(state)) << c.name;
    ExpectSameOutcome(state, RunPhase1, RunPhase1Plain, "phase 1: " + c.name);
  }

  SeriesState phase3_start = CopyOf(phase1_start);
  RunPhase1Plain(phase3_start, hooks);
  RunPhase2(phase3_start, hooks);
  const std::vector<SpoiltCase> phase3_cases = {
      {"a SumArray element near the top of 32 bits",
       [](SeriesState& s) { s.SumArray[30] = INT32_MAX - 3000; }},
      {"a second divisor beyond 32 bits", [](SeriesState& s) { s.Divisor = INT32_MAX - 1; }},
      {"Divisor 1", [](SeriesState& s) { s.Divisor = 1; }},
      {"LeadIndex on element 0", [](SeriesState& s) { s.LeadIndex = 0; }},
      {"a term element above 9999", [](SeriesState& s) { s.TermArray[10] = 30000; }},
      {"a negative term element", [](SeriesState& s) { s.TermArray[10] = -3; }},
      {"ElementCount short of the arrays", [](SeriesState& s) { s.ElementCount = 30; }},
  };
  for (const SpoiltCase& c : phase3_cases) {
    SeriesState state = CopyOf(phase3_start);
    c.spoil(state);
    EXPECT_FALSE(Phase3FastFormApplies(state)) << c.name;
    ExpectSameOutcome(state, RunPhase3, RunPhase3Plain, "phase 3: " + c.name);
  }
}

}  // namespace
}  // namespace zelmar::testing
