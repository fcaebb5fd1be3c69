// Whole runs of zelmar_b at its largest size, DigitCount 131051, against the same program with
// phases 1 and 3 in the plain form: wall time, peak memory, and the digit blocks compared.
#include <benchmark/benchmark.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "bench/paired_runs.h"
#include "bench/process_run.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_folder.h"

namespace zelmar::bench {
namespace {

// The result file up to its "Pi to" line; the timing lines after it differ from run to run.
std::string DigitBlockOf(const std::string& directory) {
  std::ifstream file(directory + "/pi.txt", std::ios::binary);
  std::stringstream contents;
  contents << file.rdbuf();
  const std::string text = contents.str();
  return text.substr(0, text.find("Pi to"));
}

void BM_WholeRun(benchmark::State& bench) {
  const std::string reply = std::to_string(bench.range(0)) + "\n";
  for (auto _ : bench) {
    const testing::ScratchFolder fast_drive;
    const testing::ScratchFolder plain_drive;
    const ProcessCost fast = RunProgram(ZELMAR_B_PATH, fast_drive.path(), reply);
    const ProcessCost plain = RunProgram(ZELMAR_B_PLAIN_PATH, plain_drive.path(), reply);
    bench.SetIterationTime(fast.wall_seconds);
    const std::string fast_digits = DigitBlockOf(fast_drive.path());
    const bool same = !fast_digits.empty() && fast_digits == DigitBlockOf(plain_drive.path());
    if (fast.exit_status != 0 || plain.exit_status != 0 || !same) {
      bench.SkipWithError("the runs failed or their digit blocks differ");
      return;
    }
    bench.counters["fast_seconds"] = fast.wall_seconds;
    bench.counters["plain_seconds"] = plain.wall_seconds;
    bench.counters["plain_over_fast"] = plain.wall_seconds / fast.wall_seconds;
    bench.counters["fast_peak_MiB"] = fast.peak_resident_mib;
    bench.counters["plain_peak_MiB"] = plain.peak_resident_mib;
  }
}

BENCHMARK(BM_WholeRun)
    ->ArgName("DigitCount")
    ->Arg(131051)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The one-core runs' mean seconds, and the speed-up of the shared runs over them as `speed_up`.
void ReportOneCore(benchmark::State& bench, const PairedSeconds& sums, const char* speed_up) {
  bench.counters["one_core_seconds"] =
      benchmark::Counter(sums.alone, benchmark::Counter::kAvgIterations);
  bench.counters[speed_up] = sums.alone / sums.shared;
}

// Whole runs of zelmar_b alone on 1, 2, 4, 8 and all cores: the threads follow the cores the run
// may use. Each repetition runs the program on the cores and on one core side by side, so that
// the speed-up holds when a shared machine's speed drifts; each figure is the median of seven.
void BM_WholeRunOnCores(benchmark::State& bench) {
  const std::string reply = std::to_string(bench.range(0)) + "\n";
  const int cores = static_cast<int>(bench.range(1));
  const auto sums = TimePairs(bench, "the run failed", [&]() -> std::optional<PairedSeconds> {
    const testing::ScratchFolder drive;
    const ProcessCost shared = RunProgram(ZELMAR_B_PATH, drive.path(), reply, cores);
    const ProcessCost alone = RunProgram(ZELMAR_B_PATH, drive.path(), reply, 1);
    if (shared.exit_status != 0 || alone.exit_status != 0) return std::nullopt;
    return PairedSeconds{alone.wall_seconds, shared.wall_seconds};
  });
  if (sums) ReportOneCore(bench, *sums, "one_core_over_cores");
}

void CoreCounts(benchmark::internal::Benchmark* bench) {
  const int all = testing::CoresOfThisProcess();
  for (const int cores : {1, 2, 4, 8}) {
    if (cores < all) bench->Args({131051, cores});
  }
  bench->Args({131051, all});
}

BENCHMARK(BM_WholeRunOnCores)
    ->Apply(CoreCounts)
    ->ArgNames({"DigitCount", "cores"})
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly()
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same, with another program keeping half the cores busy (it stops by itself after a minute
// at most): a run on every core against a run on one core, side by side in each repetition.
void BM_WholeRunUnderLoad(benchmark::State& bench) {
  const std::string reply = std::to_string(bench.range(0)) + "\n";
  const int all = testing::CoresOfThisProcess();
  const BusyLoad load(all / 2, 60.0);
  const auto sums = TimePairs(bench, "the runs failed", [&]() -> std::optional<PairedSeconds> {
    const testing::ScratchFolder drive;
    const ProcessCost alone = RunProgram(ZELMAR_B_PATH, drive.path(), reply, 1);
    const ProcessCost shared = RunProgram(ZELMAR_B_PATH, drive.path(), reply, all);
    if (alone.exit_status != 0 || shared.exit_status != 0) return std::nullopt;
    return PairedSeconds{alone.wall_seconds, shared.wall_seconds};
  });
  if (sums) ReportOneCore(bench, *sums, "one_core_over_every_core");
}

BENCHMARK(BM_WholeRunUnderLoad)
    ->ArgName("DigitCount")
    ->Arg(131051)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly()
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelmar::bench
