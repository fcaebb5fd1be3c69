#pragma once

#include <cstdint>

#include "engine/series_state.h"

namespace zelmar {

/// What the plain form shows of `calls` calls that start at `divisor_before`: for each, Divisor
/// set as the plain form has it at the call's spinner step (4 more per call), then the break
/// check and the spinner step of `phase`.
inline void ShowCalls(SeriesState& state, PhaseHooks& hooks, int phase, int calls,
                      std::int32_t divisor_before) {
  for (int c = 1; c <= calls; ++c) {
    state.Divisor = divisor_before + 4 * c;
    hooks.BreakCheck();
    hooks.SpinnerStep(phase);
  }
}

/// Calls swept at once on the calling thread, `calls_per_sweep` at a time, as long as LeadIndex <
/// ElementCount and both `fits` and `go_on` say so; each sweep's calls shown as by ShowCalls.
template <class Fits, class Sweep, class GoOn>
void SweepWhile(SeriesState& state, PhaseHooks& hooks, int phase, int calls_per_sweep, Fits fits,
                Sweep sweep, GoOn go_on) {
  while (state.LeadIndex < state.ElementCount && fits(state) && go_on()) {
    const std::int32_t divisor_before = state.Divisor;
    sweep(state);
    ShowCalls(state, hooks, phase, calls_per_sweep, divisor_before);
  }
}

/// The loop of a fast phase: while LeadIndex < ElementCount, `sweep` runs `calls_per_sweep` calls
/// at once where `fits` says the state allows it, `single` one call otherwise. Afterwards, for
/// each call, Divisor is set to what the plain form has at that call's spinner step (4 more per
/// call), then come the break check and the spinner step of `phase`.
template <class Fits, class Sweep, class Single>
void RunFastPhaseLoop(SeriesState& state, PhaseHooks& hooks, int phase, int calls_per_sweep,
                      Fits fits, Sweep sweep, Single single) {
  hooks.BreakCheck();
  while (state.LeadIndex < state.ElementCount) {
    const std::int32_t divisor_before = state.Divisor;
    int calls = 1;
    if (fits(state)) {
      sweep(state);
      calls = calls_per_sweep;
    } else {
      single(state);
    }
    ShowCalls(state, hooks, phase, calls, divisor_before);
  }
}

}  // namespace zelmar
