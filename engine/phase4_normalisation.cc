#include <cstdint>

#include "engine/phases.h"
#include "engine/series_constants.h"
#include "run_guards/checked.h"

namespace zelmar {
namespace {

constexpr std::int16_t kOne = 1;
constexpr std::int32_t kOne32 = 1;

// An element below 0 takes (its truncated quotient - 1) from its left neighbour; afterwards it
// lies in 1 to 10000, 10000 exactly when it was a whole multiple of -10000.
void Borrow(SeriesState& state, std::int16_t i, std::int16_t left) {
  const std::int32_t q = state.SumArray[i] / kBase;  // truncates toward zero: 0 or negative
  const std::int32_t taken = CheckedSub(q, kOne32);
  state.SumArray[i] = CheckedSub(state.SumArray[i], taken * kBase);
  state.SumArray[left] = CheckedAdd(state.SumArray[left], taken);
}

void Carry(SeriesState& state, std::int16_t i, std::int16_t left) {
  const std::int32_t q = state.SumArray[i] / kBase;
  state.SumArray[i] = CheckedSub(state.SumArray[i], q * kBase);
  state.SumArray[left] = CheckedAdd(state.SumArray[left], q);
}

}  // namespace

void RunPhase4(SeriesState& state, PhaseHooks& hooks) {
  constexpr int kPhase = 4;
  hooks.BreakCheck();
  const std::int16_t first = state.ElementCount;
  for (std::int16_t i = first; i >= 2; i = CheckedSub(i, kOne)) {
    hooks.BreakCheck();
    const std::int16_t left = CheckedSub(i, kOne);
    if (state.SumArray[i] < 0) Borrow(state, i, left);

    // Sees what the borrow left: a borrow that gave exactly 10000 is settled here.
    hooks.BreakCheck();
    if (state.SumArray[i] >= kBase) Carry(state, i, left);

    hooks.BreakCheck();
    hooks.SpinnerStep(kPhase);
  }
}

}  // namespace zelmar
