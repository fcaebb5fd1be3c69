// Phases 1 and 3 of ZELMAR_B's largest size on 1, 2, 4 and 8 threads and on every core this
// process may use: the time of each, and its speed-up over one thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

#include "bench/paired_runs.h"
#include "bench/series_states.h"
#include "engine/phases.h"

namespace zelmar::bench {
namespace {

template <class Action>
double SecondsOf(Action action) {
  const auto start = std::chrono::steady_clock::now();
  action();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

using ThreadedPhase = void (*)(SeriesState&, PhaseHooks&, int);

// Each iteration times the phase on the benchmark's threads and on one thread, from fresh copies
// of the same state; the reported time is the median of the threaded runs.
void TimePhase(benchmark::State& bench, SeriesState (*start)(int), ThreadedPhase phase) {
  const int element_count = static_cast<int>(bench.range(0));
  const int threads = static_cast<int>(bench.range(1));
  const auto sums = TimePairs(
      bench, "the threaded form left another SumArray", [&]() -> std::optional<PairedSeconds> {
        SeriesState alone = start(element_count);
        SeriesState shared = start(element_count);
        NoHooks hooks;
        const PairedSeconds seconds{SecondsOf([&] { phase(alone, hooks, 1); }),
                                    SecondsOf([&] { phase(shared, hooks, threads); })};
        if (alone.SumArray[element_count] != shared.SumArray[element_count]) return std::nullopt;
        return seconds;
      });
  if (sums) bench.counters["one_thread_over_threads"] = sums->alone / sums->shared;
}

void BM_Phase1Threads(benchmark::State& bench) {
  TimePhase(bench, SeededState, RunPhase1OnThreads);
}
void BM_Phase3Threads(benchmark::State& bench) {
  TimePhase(bench, AfterPhase2, RunPhase3OnThreads);
}

void ThreadCounts(benchmark::internal::Benchmark* bench) {
  const int cores = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  // 4503 elements are 18000 places, the smallest size that runs on several threads.
  for (const int element_count : {4503, 8192, 32765}) {
    for (const int threads : {1, 2, 4, 8}) {
      if (threads < cores) bench->Args({element_count, threads});
    }
    bench->Args({element_count, cores});
  }
}

BENCHMARK(BM_Phase1Threads)
    ->Apply(ThreadCounts)
    ->ArgNames({"ElementCount", "threads"})
    ->Repetitions(5)
    ->ReportAggregatesOnly()
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Phase3Threads)
    ->Apply(ThreadCounts)
    ->ArgNames({"ElementCount", "threads"})
    ->Repetitions(5)
    ->ReportAggregatesOnly()
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelmar::bench
