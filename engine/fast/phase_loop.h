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

/// Shows the spinner steps of calls whose work is done, as ShowCalls does, but never a whole turn
/// of the spinner at once: a sweep's calls are a multiple of 4, and shown all at once after each
/// sweep they would leave the same glyph on the screen at every flush. Each showing takes one
/// more than a multiple of 4 of the calls done and not yet shown, holding back the rest (at most
/// 3) for the next showing or Finish, so that the glyph moves on from one showing to the next.
/// The steps keep their order and number, each with Divisor as the plain form has it there;
/// between showings Divisor stands where the work has it.
class CallShower {
 public:
  CallShower(SeriesState& state, PhaseHooks& hooks) : state_(state), hooks_(hooks) {}

  /// `calls` more calls of `phase` are done, the first of them begun at `divisor_before`.
  void Done(int phase, int calls, std::int32_t divisor_before) {
    if (held_ == 0) held_from_ = divisor_before;
    const int pending = held_ + calls;
    const int shown = pending - (pending - 1) % 4;
    ShowCalls(state_, hooks_, phase, shown, held_from_);
    held_from_ += 4 * shown;
    held_ = pending - shown;
    state_.Divisor = divisor_before + 4 * calls;
  }

  /// Shows the calls held back.
  void Finish(int phase) {
    const int held = held_;
    held_ = 0;
    ShowCalls(state_, hooks_, phase, held, held_from_);
  }

 private:
  SeriesState& state_;
  PhaseHooks& hooks_;
  int held_ = 0;                ///< calls done and not yet shown
  std::int32_t held_from_ = 0;  ///< Divisor as the first of them began
};

/// Calls swept at once on the calling thread, `calls_per_sweep` at a time, as long as LeadIndex <
/// ElementCount and both `fits` and `go_on` say so; each sweep's calls shown by a CallShower.
template <class Fits, class Sweep, class GoOn>
void SweepWhile(SeriesState& state, PhaseHooks& hooks, int phase, int calls_per_sweep, Fits fits,
                Sweep sweep, GoOn go_on) {
  CallShower shower(state, hooks);
  while (state.LeadIndex < state.ElementCount && fits(state) && go_on()) {
    const std::int32_t divisor_before = state.Divisor;
    sweep(state);
    shower.Done(phase, calls_per_sweep, divisor_before);
  }
  shower.Finish(phase);
}

/// The loop of a fast phase: while LeadIndex < ElementCount, `sweep` runs `calls_per_sweep` calls
/// at once where `fits` says the state allows it, `single` one call otherwise. Afterwards, for
/// each call, in order, Divisor is set to what the plain form has at that call's spinner step (4
/// more per call), then come the break check and the spinner step of `phase` (by a CallShower).
template <class Fits, class Sweep, class Single>
void RunFastPhaseLoop(SeriesState& state, PhaseHooks& hooks, int phase, int calls_per_sweep,
                      Fits fits, Sweep sweep, Single single) {
  hooks.BreakCheck();
  CallShower shower(state, hooks);
  while (state.LeadIndex < state.ElementCount) {
    const std::int32_t divisor_before = state.Divisor;
    int calls = 1;
    if (fits(state)) {
      sweep(state);
      calls = calls_per_sweep;
    } else {
      single(state);
    }
    shower.Done(phase, calls, divisor_before);
  }
  shower.Finish(phase);
}

}  // namespace zelmar
