#pragma once

#include "engine/fast/wavefront_schedule.h"

namespace zelmar {

/// The plan for a phase over `element_count` elements: one thread below the size where threads
/// stop paying, otherwise `most_threads` (the cores this process may use, in a run), but no more
/// than the arrays give stretches of work to.
WavefrontPlan PlanForElements(int element_count, int most_threads);

/// The cores this process may run on (its affinity mask), as the task library counts them.
int UsableCores();

}  // namespace zelmar
