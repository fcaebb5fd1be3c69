#pragma once

#include "engine/fast/threads/wavefront_schedule.h"
#include "platform/thread_budget.h"

namespace zelmar {

/// The plan for a phase over `element_count` elements: one thread below the size where threads
/// stop paying, otherwise as many as the cores of the budget, the arrays' stretches of work and
/// the threads the budget gives allow.
WavefrontPlan PlanForElements(int element_count, ThreadBudget& budget);

}  // namespace zelmar
