#pragma once

#include <benchmark/benchmark.h>

#include <optional>

namespace zelmar::bench {

/// The seconds of the same work done twice in one iteration: alone (on one thread or one core)
/// and shared (on several).
struct PairedSeconds {
  double alone = 0;
  double shared = 0;
};

/// Each iteration of `bench` times one pair through `time_pair`, which returns the pair's seconds,
/// or nothing when a run failed or the two disagree; the iteration's time is the shared run's.
/// Returns the sums over all the iterations, or nothing once a pair has failed, the benchmark
/// then skipped with `error`. The two runs side by side in every iteration keep the speed-up true
/// when a shared machine's speed drifts.
template <class TimePair>
std::optional<PairedSeconds> TimePairs(benchmark::State& bench, const char* error,
                                       TimePair time_pair) {
  PairedSeconds sums;
  for (auto _ : bench) {
    const std::optional<PairedSeconds> pair = time_pair();
    if (!pair) {
      bench.SkipWithError(error);
      return std::nullopt;
    }
    sums.alone += pair->alone;
    sums.shared += pair->shared;
    bench.SetIterationTime(pair->shared);
  }
  return sums;
}

}  // namespace zelmar::bench
