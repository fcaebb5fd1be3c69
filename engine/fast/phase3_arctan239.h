#pragma once

#include "engine/fast/vector_unit.h"
#include "engine/fast/wavefront_schedule.h"
#include "engine/series_state.h"

namespace zelmar {

/// Phase 3 in its fast form: the same SumArray, TermArray, Divisor and LeadIndex as
/// RunPhase3Plain, the same spinner steps in the same order (one per call of ArcTan239Pass) and a
/// break check before each of them, for every state that Phase3FastFormApplies accepts.

/// Whether the ranges of the state are such that no guard of the plain form can fire before the
/// phase ends. Every size the programs admit passes; a state that fails is left to the plain
/// form, which then makes the same report.
bool Phase3FastFormApplies(const SeriesState& state);

/// On one thread, or on the threads of `plan` as RunPhase1Fast.
void RunPhase3Fast(SeriesState& state, PhaseHooks& hooks, VectorUnit unit,
                   const WavefrontPlan& plan);
void RunPhase3Fast(SeriesState& state, PhaseHooks& hooks, VectorUnit unit);

}  // namespace zelmar
