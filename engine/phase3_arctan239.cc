#include <cstdint>

#include "engine/phases.h"
#include "engine/series_constants.h"
#include "run_guards/checked.h"

namespace zelmar {
namespace {

constexpr std::int16_t kOne = 1;

}  // namespace

void ArcTan239Pass(SeriesState& state, std::int32_t& Divisor, PhaseHooks& hooks) {
  hooks.BreakCheck();
  const std::int32_t k = Divisor;
  // Being below 57121, the first live element would give the quotient 0: it is taken whole as
  // the first remainder and the division starts one element later, leaving it unchanged.
  std::int32_t a = state.TermArray[state.LeadIndex];  // first term remainder
  std::int32_t b = 0;                                 // first quotient remainder
  std::int32_t c = 0;                                 // second term remainder
  std::int32_t d = 0;                                 // second quotient remainder

  hooks.BreakCheck();
  const std::int32_t k2 = CheckedAdd(k, std::int32_t{2});

  hooks.BreakCheck();
  state.LeadIndex = CheckedAdd(state.LeadIndex, kOne);

  hooks.BreakCheck();
  const std::int16_t last = state.ElementCount;
  for (std::int16_t i = state.LeadIndex; i <= last; i = CheckedAdd(i, kOne)) {
    hooks.BreakCheck();
    std::int32_t y = CheckedAdd(a * kBase, std::int32_t{state.TermArray[i]});
    const std::int32_t x1 = y / k239Squared;
    a = CheckedSub(y, k239Squared * x1);

    hooks.BreakCheck();
    y = CheckedAdd(b * kBase, x1);
    const std::int32_t q = y / k;
    b = CheckedSub(y, q * k);
    state.SumArray[i] = CheckedAdd(state.SumArray[i], q);

    // The second division takes the once-divided element of this same step, which is never
    // stored.
    hooks.BreakCheck();
    y = CheckedAdd(c * kBase, x1);
    const std::int32_t x2 = y / k239Squared;
    c = CheckedSub(y, k239Squared * x2);

    hooks.BreakCheck();
    y = CheckedAdd(d * kBase, x2);
    const std::int32_t q2 = y / k2;
    d = CheckedSub(y, q2 * k2);
    state.SumArray[i] = CheckedSub(state.SumArray[i], q2);

    hooks.BreakCheck();
    state.TermArray[i] = CheckedNarrow(x2);
  }

  hooks.BreakCheck();
  state.LeadIndex = CheckedAdd(state.LeadIndex, kOne);

  hooks.BreakCheck();
  if (state.TermArray[state.LeadIndex] == 0) state.LeadIndex = CheckedAdd(state.LeadIndex, kOne);
}

void RunPhase3Plain(SeriesState& state, PhaseHooks& hooks) {
  constexpr int kPhase = 3;
  hooks.BreakCheck();
  while (state.LeadIndex < state.ElementCount) {
    ArcTan239Pass(state, state.Divisor, hooks);
    hooks.BreakCheck();
    state.Divisor = CheckedAdd(state.Divisor, std::int32_t{4});
    hooks.BreakCheck();
    hooks.SpinnerStep(kPhase);
    hooks.BreakCheck();
  }
}

}  // namespace zelmar
