#pragma once

#include <cstdint>

#include "engine/series_state.h"

namespace zelmar {

/// The four phases of the calculation. Each runs its loop with a spinner step of its phase per
/// iteration and the break check before every step; the driver draws the done marks. Every guard
/// that can fire ends the run with "Overflow" or "Subscript out of range" exactly as the plain
/// step-by-step form does.

/// Adds the next two terms of 16*arctan(1/5) (the plain form, one step at a time).
void ArcTan5Pass(SeriesState& state, std::int32_t& Divisor, PhaseHooks& hooks);
/// Adds the next two terms of -4*arctan(1/239) (the plain form).
void ArcTan239Pass(SeriesState& state, std::int32_t& Divisor, PhaseHooks& hooks);

/// Phase 1: while LeadIndex < ElementCount, ArcTan5Pass, Divisor + 2, spinner step. Runs the fast
/// form where its preconditions hold, the plain form otherwise; both leave the same state.
void RunPhase1(SeriesState& state, PhaseHooks& hooks);
void RunPhase1Plain(SeriesState& state, PhaseHooks& hooks);
/// RunPhase1 on at most `threads` threads (it picks its own number from the size and the cores
/// this process may use); for the benchmarks.
void RunPhase1OnThreads(SeriesState& state, PhaseHooks& hooks, int threads);
/// Phase 2: 4/239 formed in TermArray and taken off SumArray, a spinner step per element.
void RunPhase2(SeriesState& state, PhaseHooks& hooks);
/// Phase 3: while LeadIndex < ElementCount, ArcTan239Pass, Divisor + 4, spinner step. Fast form
/// where it can, as phase 1.
void RunPhase3(SeriesState& state, PhaseHooks& hooks);
void RunPhase3Plain(SeriesState& state, PhaseHooks& hooks);
void RunPhase3OnThreads(SeriesState& state, PhaseHooks& hooks, int threads);
/// Phase 4: the normalisation sweep from ElementCount down to 2, a spinner step per element.
void RunPhase4(SeriesState& state, PhaseHooks& hooks);

/// What each thread that computes phases 1 and 3 beside the calling thread does first, before
/// any of its work: the programs keep the signals sent to the process off those threads, so
/// that the handlers run on the thread that draws the screen and waits. nullptr: nothing.
void SetComputeThreadEntry(void (*thread_entry)());

}  // namespace zelmar
