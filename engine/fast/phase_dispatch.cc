// The fast form of phases 1 and 3, and its one door: RunPhase1 and RunPhase3 of engine/phases.h,
// and RunPhase1OnThreads and RunPhase3OnThreads for the benchmarks, defined here. Nothing outside
// this folder includes its headers but the tests; the driver and the benchmarks reach the fast
// form only through these functions.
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
// Every core. Fill, sweep and drain go by time, so a group of calls swept together can be taken
// through its times in stretches. The next group divides what this one stored: its stretch can
// run once the stretch before it in its own group is done and the group before has taken the
// elements the stretch reads (wavefront_schedule.cc). So the phase is a two-dimensional wavefront
// of tasks (group, stretch), and the task library (oneTBB) runs each on a free thread as soon as
// it is ready, so that a thread slowed by another program delays one task, not a whole row of
// them. Each group starts at its own LeadIndex and its stretches shrink with what is left of the
// arrays, so no thread is handed elements that the terms have already left. The calling thread
// only watches: it shows each finished group's spinner steps in order, with the break check
// before each, checks for a break at least every millisecond while it waits, and on a break
// cancels the tasks not yet begun and waits for those running before the break goes on. Phase
// 1's TailIndex follows from where it stood (phase1_arctan5.cc, TailCourse), since the term
// elements a scan would read may already hold the next group's work. thread_plan.cc picks the
// threads: one below about 10000 places, otherwise as many as the cores this process may use
// (its affinity mask, as the task library counts them) and the arrays give work to; the calls
// left once the stretches of a group would be too few run on one thread.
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
// has and on 2, 3, 7 and 64 threads, with the plain form, state and spinner steps, for every
// ElementCount up to 753, from any call of each phase, and at the programs' largest sizes, breaks
// a threaded phase at several checks, and checks the exact division at the extremes of its range;
// the tsan preset runs these under ThreadSanitizer; tests/engine checks the plain form, and the
// digits of pi, through the door.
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
