// The benchmark's own view of a program run from outside, through the tests' launcher: the wall
// time and the peak memory of one child process on the cores it is given, and a competing load.
#include "bench/process_run.h"

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "tests/support/child_process.h"

namespace zelmar::bench {

namespace {

// The cores a thread may run on.
class CoreMask {
 public:
  static CoreMask OfThisThread() {
    CoreMask mask;
    if (sched_getaffinity(0, sizeof mask.set_, &mask.set_) != 0) {
      throw std::runtime_error("sched_getaffinity failed");
    }
    return mask;
  }

  /// The first `cores` of these.
  CoreMask FirstCores(int cores) const {
    CoreMask kept;
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
      if (CPU_ISSET(cpu, &set_)) {
        CPU_SET(cpu, &kept.set_);
        ++taken;
      }
    }
    return kept;
  }

  void SetForThisThread() const {
    if (sched_setaffinity(0, sizeof set_, &set_) != 0) {
      throw std::runtime_error("sched_setaffinity failed");
    }
  }

 private:
  CoreMask() { CPU_ZERO(&set_); }
  cpu_set_t set_;
};

}  // namespace

BusyLoad::BusyLoad(int processes, double seconds) {
  for (int p = 0; p < processes; ++p) {
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
      volatile unsigned long spin = 0;
      while (std::chrono::steady_clock::now() < deadline) {
        for (int i = 0; i < 100000; ++i) spin = spin + 1;
      }
      _exit(0);
    }
    children_.push_back(child);
  }
}

BusyLoad::~BusyLoad() {
  for (const int child : children_) kill(child, SIGKILL);
  for (const int child : children_) waitpid(child, nullptr, 0);
}

ProcessCost RunProgram(const std::string& program, const std::string& directory,
                       const std::string& input, int cores) {
  testing::ChildLaunch launch;
  launch.argv = {program};
  launch.input = input;
  launch.output = testing::ChildLaunch::Output::kDiscarded;
  launch.directory = directory;
  launch.timeout_ms = 600000;
  // The child inherits the mask of the thread that starts it.
  const CoreMask whole = CoreMask::OfThisThread();
  if (cores > 0) whole.FirstCores(cores).SetForThisThread();
  const auto start = std::chrono::steady_clock::now();
  const testing::ChildOutcome outcome = testing::RunChild(launch);
  const auto end = std::chrono::steady_clock::now();
  whole.SetForThisThread();

  ProcessCost cost;
  cost.wall_seconds = std::chrono::duration<double>(end - start).count();
  cost.peak_resident_mib = outcome.peak_resident_mib;
  cost.exit_status = outcome.exited ? outcome.status : -1;
  return cost;
}

}  // namespace zelmar::bench
