#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/series_state.h"

namespace zelmar {

/// What the plain form shows of the calls from..to-1 of a run of calls that starts at
/// `divisor_before`: for each, Divisor set as the plain form has it at the call's spinner step (4
/// more per call), then the break check and the spinner step of `phase`.
inline void ShowCalls(SeriesState& state, PhaseHooks& hooks, int phase, int from, int to,
                      std::int32_t divisor_before) {
  for (int c = from + 1; c <= to; ++c) {
    state.Divisor = divisor_before + 4 * c;
    hooks.BreakCheck();
    hooks.SpinnerStep(phase);
  }
}

/// A sweep on one thread is taken in this many pieces, and after each the calls it stands for
/// are shown, so that the spinner moves as the plain form's would over the same work.
inline constexpr int kPiecesPerSweep = 5;

/// The calls shown once piece `piece` (1..kPiecesPerSweep) of a sweep of `calls` calls is done:
/// about the piece's share, but never a multiple of 4 more than after the piece before, nor a
/// multiple of 4 fewer than the whole sweep before the last piece, so that each piece leaves
/// another glyph of the spinner than the piece before it (a sweep's calls are a multiple of 4: the
/// next sweep's first piece follows the last one at the same distance).
inline int CallsAfterPiece(int piece, int calls) {
  if (piece >= kPiecesPerSweep) return calls;
  int before = 0;
  int shown = 0;
  for (int p = 1; p <= piece; ++p) {
    shown = std::max(before, static_cast<int>(static_cast<long long>(calls) * p / kPiecesPerSweep));
    if (shown > before && (shown - before) % 4 == 0 && shown + 1 < calls) ++shown;
    if (p == kPiecesPerSweep - 1 && shown > before && (calls - shown) % 4 == 0) {
      // Moved one call on, unless that makes this piece's own share a whole turn.
      shown += (shown + 1 - before) % 4 != 0 && shown + 1 < calls ? 1 : -1;
    }
    before = shown;
  }
  return shown;
}

/// The times first..end-1 of a sweep of `calls` calls taken in kPiecesPerSweep pieces by
/// `take(from, to)`, and after each piece `show(calls)` with the calls that the work so far
/// stands for (CallsAfterPiece); the last with all of them.
template <class Take, class Show>
void TakeInPieces(int first, int end, int calls, Take take, Show show) {
  const long long span = end - first;
  int from = first;
  for (int piece = 1; piece <= kPiecesPerSweep; ++piece) {
    const int to = first + static_cast<int>(span * piece / kPiecesPerSweep);
    take(from, to);
    show(CallsAfterPiece(piece, calls));
    from = to;
  }
}

/// The loop of a fast phase: while LeadIndex < ElementCount, `sweep(state, show)` runs
/// `calls_per_sweep` calls at once where `fits` says the state allows it, calling `show(calls)`
/// as the work of its first calls is done, and `single` one call otherwise. For each call, in
/// order, Divisor is set to what the plain form has at that call's spinner step (4 more per call),
/// then come the break check and the spinner step of `phase`.
template <class Fits, class Sweep, class Single>
void RunFastPhaseLoop(SeriesState& state, PhaseHooks& hooks, int phase, Fits fits, Sweep sweep,
                      Single single) {
  hooks.BreakCheck();
  while (state.LeadIndex < state.ElementCount) {
    const std::int32_t divisor_before = state.Divisor;
    if (fits(state)) {
      int shown = 0;
      sweep(state, [&](int calls) {
        ShowCalls(state, hooks, phase, shown, calls, divisor_before);
        shown = calls;
      });
    } else {
      single(state);
      ShowCalls(state, hooks, phase, 0, 1, divisor_before);
    }
  }
}

}  // namespace zelmar
