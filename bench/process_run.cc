// The benchmark's own view of a program run from outside, through the tests' launcher: the wall
// time and the peak memory of one child process.
#include "bench/process_run.h"

#include <chrono>

#include "tests/support/child_process.h"

namespace zelmar::bench {

ProcessCost RunProgram(const std::string& program, const std::string& directory,
                       const std::string& input) {
  testing::ChildLaunch launch;
  launch.argv = {program};
  launch.input = input;
  launch.output = testing::ChildLaunch::Output::kDiscarded;
  launch.directory = directory;
  launch.timeout_ms = 600000;
  const auto start = std::chrono::steady_clock::now();
  const testing::ChildOutcome outcome = testing::RunChild(launch);
  const auto end = std::chrono::steady_clock::now();

  ProcessCost cost;
  cost.wall_seconds = std::chrono::duration<double>(end - start).count();
  cost.peak_resident_mib = outcome.peak_resident_mib;
  cost.exit_status = outcome.exited ? outcome.status : -1;
  return cost;
}

}  // namespace zelmar::bench
