// Phases 1 and 3 always in the plain step-by-step form: the reference that the whole-run
// benchmark measures zelmar_b against.
#include "engine/phases.h"

namespace zelmar {

void RunPhase1(SeriesState& state, PhaseHooks& hooks) { RunPhase1Plain(state, hooks); }

void RunPhase3(SeriesState& state, PhaseHooks& hooks) { RunPhase3Plain(state, hooks); }

}  // namespace zelmar
