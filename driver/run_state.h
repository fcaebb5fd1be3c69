#pragma once

#include <cstdint>

#include "engine/series_state.h"

namespace zelmar {

/// Everything a run keeps, from the start of the run to its end. Owned by the driver; the engine
/// and the writers get what they work on by reference.
struct RunState {
  std::int32_t DigitCount = 0;
  /// ElementCount, SumArray, TermArray, Divisor, LeadIndex, TailIndex.
  SeriesState series;
  std::int16_t SpinnerState = 0;
  /// Seconds since midnight when the arrays were ready.
  float StartTime = 0;
};

}  // namespace zelmar
