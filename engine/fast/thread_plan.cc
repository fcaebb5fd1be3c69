#include "engine/fast/thread_plan.h"

#include <oneapi/tbb/info.h>

#include <algorithm>

namespace zelmar {
namespace {

// Below this many elements (about 10000 places) a phase is over before the threads pay for
// themselves: see the thread counts in bench/phase_bench.cc.
constexpr int kSmallestThreadedElementCount = 2500;
// A stretch of 256 times of twelve chains is a few microseconds of work, well above what handing
// a task to the library costs.
constexpr int kSmallestBlock = 256;

}  // namespace

int UsableCores() { return std::max(1, oneapi::tbb::info::default_concurrency()); }

WavefrontPlan PlanForElements(int element_count, int most_threads) {
  WavefrontPlan plan;
  plan.smallest_block = kSmallestBlock;
  if (element_count < kSmallestThreadedElementCount) return plan;
  // Each thread should find two stretches of the wave ahead of it.
  const int most_useful = std::max(1, element_count / (4 * kSmallestBlock));
  plan.threads = std::max(1, std::min(most_threads, most_useful));
  return plan;
}

}  // namespace zelmar
