#pragma once

#include "engine/fast/vector_unit.h"
#include "engine/fast/wavefront_schedule.h"
#include "engine/series_state.h"

namespace zelmar {

/// Phase 1 in its fast form: the same SumArray, TermArray, Divisor, LeadIndex and TailIndex as
/// RunPhase1Plain, the same spinner steps in the same order (one per call of ArcTan5Pass) and a
/// break check before each of them, for every state that Phase1FastFormApplies accepts.

/// Whether the state is one that phase 1 reaches from the driver's seeds, and its ranges are such
/// that no guard of the plain form can fire before the phase ends. Every size the programs admit
/// passes; a state that fails is left to the plain form, which then makes the same report.
bool Phase1FastFormApplies(const SeriesState& state);

/// On one thread, or on the threads of `plan` through the wavefront of wavefront_schedule.h as
/// long as the calls left are many enough, and on one thread after them.
void RunPhase1Fast(SeriesState& state, PhaseHooks& hooks, VectorUnit unit,
                   const WavefrontPlan& plan);
void RunPhase1Fast(SeriesState& state, PhaseHooks& hooks, VectorUnit unit);

}  // namespace zelmar
