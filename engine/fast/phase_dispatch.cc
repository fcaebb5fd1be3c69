// The fast form of phases 1 and 3, and its one door: RunPhase1 and RunPhase3 of engine/phases.h,
// defined here. Nothing outside this folder includes its headers; the driver and the benchmarks
// reach the fast form only through these two functions.
//
// The wavefront. A phase is a long run of calls of ArcTan5Pass (two half-passes each) or
// ArcTan239Pass, each a left-to-right walk over the elements that carries remainders from one
// element to the next and stores the divided term element behind it. Picture twelve such walks
// as a staircase moving right across the arrays: the walk of the first call in front, the walk
// of each later call one element behind the one before. At each step of the sweep every walk
// takes one element, the element that the walk ahead of it finished a step earlier. The twelve
// remainder chains do not depend on one another within a step, so they fill the vector lanes
// (wavefront_avx2.cc) or the pipeline (wavefront_portable.cc); a short fill before the sweep and
// a drain after it, element by element, start and end the staircase at LeadIndex and at
// ElementCount. phase_loop.h counts off the spinner steps of the calls swept together.
//
// Why it is bit-identical to the plain form. Every element sees the same operations in the same
// order as in the plain form: each call still divides the term element that the call before it
// stored, and the sum element takes the same quotients. The divisions by multiplication give the
// exact quotient for every dividend and divisor that can occur (exact_division.h), and the
// guards of the plain form are replaced by range checks made once before the phase
// (range_checks.h): a state for which they cannot prove that no guard would fire is left to the
// plain form, which then makes the same report.
//
// What proves it: tests/engine_fast compares the fast form, in every vector unit this processor
// has, with the plain form, state and spinner steps, for every ElementCount up to 753, from any
// call of each phase, and at the programs' largest sizes, and checks the exact division at the
// extremes of its range; tests/engine checks the plain form, and the digits of pi, through the
// door.
#include "engine/fast/phase1_arctan5.h"
#include "engine/fast/phase3_arctan239.h"
#include "engine/fast/thread_plan.h"
#include "engine/phases.h"

namespace zelmar {

void RunPhase1OnThreads(SeriesState& state, PhaseHooks& hooks, int threads) {
  if (Phase1FastFormApplies(state)) {
    RunPhase1Fast(state, hooks, DetectVectorUnit(), PlanForElements(state.ElementCount, threads));
  } else {
    RunPhase1Plain(state, hooks);
  }
}

void RunPhase3OnThreads(SeriesState& state, PhaseHooks& hooks, int threads) {
  if (Phase3FastFormApplies(state)) {
    RunPhase3Fast(state, hooks, DetectVectorUnit(), PlanForElements(state.ElementCount, threads));
  } else {
    RunPhase3Plain(state, hooks);
  }
}

void RunPhase1(SeriesState& state, PhaseHooks& hooks) {
  RunPhase1OnThreads(state, hooks, UsableCores());
}

void RunPhase3(SeriesState& state, PhaseHooks& hooks) {
  RunPhase3OnThreads(state, hooks, UsableCores());
}

}  // namespace zelmar
