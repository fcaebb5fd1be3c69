#include "engine/phases.h"

namespace zelmar {

void RunPhase1(SeriesState& state, PhaseHooks& hooks) { RunPhase1Plain(state, hooks); }

void RunPhase3(SeriesState& state, PhaseHooks& hooks) { RunPhase3Plain(state, hooks); }

}  // namespace zelmar
