#include <cstdint>

#include "engine/arctan5_half_pass.h"
#include "engine/phases.h"
#include "engine/series_constants.h"
#include "run_guards/checked.h"

namespace zelmar {
namespace {

constexpr std::int16_t kOne = 1;

void TakeQuotient(SeriesState& state, std::int16_t i, std::int32_t q, SumDirection direction) {
  std::int32_t& sum = state.SumArray[i];
  sum = direction == SumDirection::kSubtract ? CheckedSub(sum, q) : CheckedAdd(sum, q);
}

}  // namespace

void ArcTan5HalfPass(SeriesState& state, std::int32_t k, SumDirection direction,
                     PhaseHooks& hooks) {
  hooks.BreakCheck();
  std::int32_t r = 0;  // remainder of the division of the term by 25
  std::int32_t u = 0;  // remainder of the division of the new term by k

  hooks.BreakCheck();
  const std::int16_t h = CheckedAdd(state.TailIndex, kOne);
  for (std::int16_t i = state.LeadIndex; i <= h; i = CheckedAdd(i, kOne)) {
    hooks.BreakCheck();
    std::int32_t y = CheckedAdd(r * kBase, std::int32_t{state.TermArray[i]});
    const std::int32_t x = y / kFiveSquared;
    r = CheckedSub(y, kFiveSquared * x);
    state.TermArray[i] = CheckedNarrow(x);
    // The division by k takes the term element just stored, not the old one.
    y = CheckedAdd(u * kBase, x);
    const std::int32_t q = y / k;
    u = CheckedSub(y, q * k);
    TakeQuotient(state, i, q, direction);
  }

  hooks.BreakCheck();
  const std::int16_t first_zero_place = CheckedAdd(state.TailIndex, std::int16_t{2});
  // Beyond the term's last element the term is zero; only the division by k runs on.
  for (std::int16_t i = first_zero_place; i <= state.ElementCount; i = CheckedAdd(i, kOne)) {
    hooks.BreakCheck();
    const std::int32_t y = u * kBase;
    const std::int32_t q = y / k;
    u = CheckedSub(y, q * k);
    TakeQuotient(state, i, q, direction);
  }

  hooks.BreakCheck();
  const bool term_grew = state.TermArray[CheckedAdd(state.TailIndex, kOne)] > 0;
  const bool room_left = state.ElementCount > state.TailIndex;
  if (term_grew && room_left) state.TailIndex = CheckedAdd(state.TailIndex, kOne);

  hooks.BreakCheck();
  if (state.TermArray[state.LeadIndex] == 0) state.LeadIndex = CheckedAdd(state.LeadIndex, kOne);
}

void ArcTan5Pass(SeriesState& state, std::int32_t& Divisor, PhaseHooks& hooks) {
  ArcTan5HalfPass(state, Divisor, SumDirection::kSubtract, hooks);
  hooks.BreakCheck();
  Divisor = CheckedAdd(Divisor, std::int32_t{2});
  ArcTan5HalfPass(state, Divisor, SumDirection::kAdd, hooks);
}

void RunPhase1Plain(SeriesState& state, PhaseHooks& hooks) {
  constexpr int kPhase = 1;
  hooks.BreakCheck();
  while (state.LeadIndex < state.ElementCount) {
    ArcTan5Pass(state, state.Divisor, hooks);
    hooks.BreakCheck();
    state.Divisor = CheckedAdd(state.Divisor, std::int32_t{2});
    hooks.BreakCheck();
    hooks.SpinnerStep(kPhase);
    hooks.BreakCheck();
  }
}

}  // namespace zelmar
