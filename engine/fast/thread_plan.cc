#include "engine/fast/thread_plan.h"

#include <oneapi/tbb/info.h>

#include <algorithm>

namespace zelmar {
namespace {

// Below this many elements (about 10000 places) a phase is over before the threads pay for
// themselves: see the thread counts in bench/phase_bench.cc.
constexpr int kSmallestThreadedElementCount = 2500;
// A stretch of a thousand times of twelve chains is some microseconds of work, well above what
// handing a task to the library costs.
constexpr int kSmallestBlock = 1024;

}  // namespace

int UsableCores() { return std::max(1, oneapi::tbb::info::default_concurrency()); }

WavefrontPlan PlanForElements(int element_count) {
  WavefrontPlan plan;
  plan.smallest_block = kSmallestBlock;
  if (element_count < kSmallestThreadedElementCount) return plan;
  // Each thread should find two stretches of the wave ahead of it.
  const int most_useful = std::max(1, element_count / (2 * kSmallestBlock));
  plan.threads = std::min(UsableCores(), most_useful);
  return plan;
}

}  // namespace zelmar
