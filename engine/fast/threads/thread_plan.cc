#include "engine/fast/threads/thread_plan.h"

#include <algorithm>

namespace zelmar {
namespace {

// Below this many elements (16384 places) a phase is over before the threads pay for
// themselves: the task library's start and its end take about as long as the threads save.
constexpr int kSmallestThreadedElementCount = 4096;
// A stretch of 256 times of sixteen chains is a few microseconds of work, well above what handing
// a task to the library costs.
constexpr int kSmallestBlock = 256;

}  // namespace

WavefrontPlan PlanForElements(int element_count, ThreadBudget& budget) {
  WavefrontPlan plan;
  plan.smallest_block = kSmallestBlock;
  plan.budget = &budget;
  if (element_count < kSmallestThreadedElementCount) return plan;
  // Each thread should find two stretches of the wave ahead of it.
  const int most_useful = std::max(1, element_count / (4 * kSmallestBlock));
  const int wanted = std::min(budget.UsableCores(), most_useful);
  if (wanted > 1) plan.threads = std::max(1, budget.ThreadsGiven(wanted, kWorkerStackBytes));
  return plan;
}

}  // namespace zelmar
