/*
 * Divides 4 by 239 by long division, carrying the remainder from element to element and
 * subtracting each quotient from the sum at once.
 */
#include <cstdint>

#include "engine/phases.h"
#include "engine/series_constants.h"
#include "run_guards/checked.h"

namespace zelmar {
namespace {

constexpr std::int32_t k239 = 239;
constexpr std::int16_t kOne = 1;

}  // namespace

void RunPhase2(SeriesState& state, PhaseHooks& hooks) {
  constexpr int kPhase = 2;
  hooks.BreakCheck();
  // Phase 3 starts from these values: its first pass divides by 3 and 5.
  state.Divisor = 3;
  state.LeadIndex = 2;
  std::int32_t r = 4;  // the integer part of 4/239 is 0, leaving the whole 4 as remainder

  hooks.BreakCheck();
  const std::int16_t last = state.ElementCount;
  for (std::int16_t i = 2; i <= last; i = CheckedAdd(i, kOne)) {
    hooks.BreakCheck();
    // r stays below 239, so a quotient is at most 9958; first 40000 / 239 gives 167, remainder 87.
    const std::int32_t y = r * kBase;
    state.TermArray[i] = CheckedNarrow(y / k239);
    r = CheckedSub(y, std::int32_t{state.TermArray[i]} * k239);
    state.SumArray[i] = CheckedSub(state.SumArray[i], std::int32_t{state.TermArray[i]});
    hooks.BreakCheck();
    hooks.SpinnerStep(kPhase);
  }
}

}  // namespace zelmar
