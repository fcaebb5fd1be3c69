// Phases 1 and 3 in the plain form and in the fast form that RunPhase1 and RunPhase3 choose, on
// the same seeded arrays, with the time per element step of each and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/series_states.h"
#include "engine/phases.h"

namespace zelmar::bench {
namespace {

// Notes LeadIndex and TailIndex at each spinner step of the watched state, from which the
// element steps of the run are counted.
class IndexLog final : public PhaseHooks {
 public:
  explicit IndexLog(const SeriesState& state)
      : state_(state), leads_{state.LeadIndex}, tails_{state.TailIndex} {}
  void BreakCheck() override {}
  void SpinnerStep(int) override {
    leads_.push_back(state_.LeadIndex);
    tails_.push_back(state_.TailIndex);
  }

  // A call of ArcTan5Pass makes two half-passes from LeadIndex to ElementCount, or to the scratch
  // element once TailIndex has reached ElementCount; counted from the indices at the start of
  // each call, which is within two steps of the truth for every call.
  double Phase1Steps() const {
    const int n = state_.ElementCount;
    double steps = 0;
    for (std::size_t c = 0; c + 1 < leads_.size(); ++c) {
      const int last = tails_[c] == n ? n + 1 : n;
      steps += 2.0 * (last - leads_[c] + 1);
    }
    return steps;
  }

  // A call of ArcTan239Pass takes elements LeadIndex + 1 to ElementCount.
  double Phase3Steps() const {
    double steps = 0;
    for (std::size_t c = 0; c + 1 < leads_.size(); ++c) steps += state_.ElementCount - leads_[c];
    return steps;
  }

 private:
  const SeriesState& state_;
  std::vector<int> leads_;
  std::vector<int> tails_;
};

bool SameState(const SeriesState& a, const SeriesState& b) {
  for (int i = 0; i <= a.ElementCount + 1; ++i) {
    if (a.SumArray[i] != b.SumArray[i] || a.TermArray[i] != b.TermArray[i]) return false;
  }
  return a.Divisor == b.Divisor && a.LeadIndex == b.LeadIndex && a.TailIndex == b.TailIndex;
}

template <class Action>
double SecondsOf(Action action) {
  const auto start = std::chrono::steady_clock::now();
  action();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

using PhaseRun = void (*)(SeriesState&, PhaseHooks&);

// Each iteration runs the plain form and the fast form once on fresh copies of the same state;
// the fast form's time is the iteration's time.
void ComparePhase(benchmark::State& bench, SeriesState (*start)(int), PhaseRun plain, PhaseRun fast,
                  double (IndexLog::*steps_of)() const) {
  const int element_count = static_cast<int>(bench.range(0));
  double plain_seconds = 0;
  double fast_seconds = 0;
  double steps = 0;
  for (auto _ : bench) {
    SeriesState plain_state = start(element_count);
    SeriesState fast_state = start(element_count);
    IndexLog log(plain_state);
    NoHooks hooks;
    const double plain_time = SecondsOf([&] { plain(plain_state, log); });
    const double fast_time = SecondsOf([&] { fast(fast_state, hooks); });
    bench.SetIterationTime(fast_time);
    if (!SameState(plain_state, fast_state)) {
      bench.SkipWithError("the fast form left another state than the plain form");
      return;
    }
    plain_seconds += plain_time;
    fast_seconds += fast_time;
    steps = (log.*steps_of)();
  }
  using benchmark::Counter;
  bench.counters["element_steps"] = steps;
  bench.counters["plain_ns_per_step"] =
      Counter(plain_seconds * 1e9 / steps, Counter::kAvgIterations);
  bench.counters["fast_ns_per_step"] = Counter(fast_seconds * 1e9 / steps, Counter::kAvgIterations);
  bench.counters["plain_over_fast"] = plain_seconds / fast_seconds;
}

// One element step of phase 1 is one element of one half-pass (two divisions); of phase 3, one
// element of one call of ArcTan239Pass (four divisions).
void BM_Phase1(benchmark::State& bench) {
  ComparePhase(bench, SeededState, RunPhase1Plain, RunPhase1, &IndexLog::Phase1Steps);
}
void BM_Phase3(benchmark::State& bench) {
  ComparePhase(bench, AfterPhase2, RunPhase3Plain, RunPhase3, &IndexLog::Phase3Steps);
}

// ElementCount 2503 is DigitCount 10000; 16382 ZELMAR48's largest; 32765 ZELMAR_B's largest.
BENCHMARK(BM_Phase1)->Arg(2503)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Phase1)->Arg(16382)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Phase1)->Arg(32765)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Phase3)->Arg(2503)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Phase3)->Arg(16382)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Phase3)->Arg(32765)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelmar::bench
