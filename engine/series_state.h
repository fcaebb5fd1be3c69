#pragma once

#include <cstdint>

#include "engine/digit_array.h"

namespace zelmar {

/// What the series engine works on: the two digit arrays and the bounds of the live term. Owned
/// by the driver's run state for the whole run; the engine keeps nothing between calls.
struct SeriesState {
  std::int16_t ElementCount = 0;
  /// Indices 0 to ElementCount + 1; element 1 the integer part, element k >= 2 places 4k-7..4k-4.
  DigitArray<std::int32_t> SumArray;
  /// The current power term, every element in 0..9999.
  DigitArray<std::int16_t> TermArray;
  std::int32_t Divisor = 0;
  std::int16_t LeadIndex = 0;
  std::int16_t TailIndex = 0;
};

/// What a phase is handed from the driver: the break check and the spinner step.
class PhaseHooks {
 public:
  virtual ~PhaseHooks() = default;
  virtual void BreakCheck() = 0;
  /// One spinner step in the ProgressMark cell of `phase` (1 to 4).
  virtual void SpinnerStep(int phase) = 0;
};

}  // namespace zelmar
