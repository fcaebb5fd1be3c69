/*
 * Chooses between the fast and plain loops for phases 1 and 3 by testing the state on each call.
 */
#include "engine/fast_arctan239.h"
#include "engine/fast_arctan5.h"
#include "engine/phases.h"

namespace zelmar {
namespace {

VectorUnit ThisProcessor() {
  // The static runs detection once, at first use, and both phases share the result.
  static const VectorUnit unit = DetectVectorUnit();
  return unit;
}

}  // namespace

void RunPhase1(SeriesState& state, PhaseHooks& hooks) {
  if (Phase1FastFormApplies(state)) {
    RunPhase1Fast(state, hooks, ThisProcessor());
  } else {
    RunPhase1Plain(state, hooks);
  }
}

void RunPhase3(SeriesState& state, PhaseHooks& hooks) {
  if (Phase3FastFormApplies(state)) {
    RunPhase3Fast(state, hooks, ThisProcessor());
  } else {
    RunPhase3Plain(state, hooks);
  }
}

}  // namespace zelmar
