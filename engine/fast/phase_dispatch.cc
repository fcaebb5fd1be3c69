// The fast form of phases 1 and 3, and its one door: RunPhase1 and RunPhase3 of engine/phases.h,
// and RunPhase1OnThreads and RunPhase3OnThreads for the benchmarks, defined here. Nothing outside
// this folder but its tests includes its headers; the driver and the benchmarks reach the fast
// form only through these functions.
//
// The wavefront. A phase is a long run of calls of ArcTan5Pass (two half-passes each) or
// ArcTan239Pass, each a left-to-right walk over the elements that carries remainders from one
// element to the next and stores the divided term element behind it. Picture sixteen such walks
// as a staircase moving right across the arrays: the walk of the first chain of calls in front,
// the walk of each later chain one element behind the one before. At each step of the sweep
// every walk takes one element, the element that the walk ahead of it finished a step earlier.
// The remainder chains of different walks do not depend on one another within a step, so they
// fill the vector lanes (wavefront_avx2.cc on x86-64, wavefront_neon.cc on ARM64, chosen in
// vector_unit.cc) or the pipeline (wavefront_portable.cc); a short fill
// before the sweep and a drain after it, element by element, start and end the staircase at
// LeadIndex and at the last element. phase_loop.h counts off the spinner steps of the calls swept
// together. Near the end of a phase, single calls run instead.
//
// Composed divisions (element_steps.h). Whole-number division composes, floor(floor(T / a) / b)
// = floor(T / (a * b)) for the term T read as one number, so a walk takes its quotients straight
// from the term it started from instead of dividing the term first. A phase-1 walk is two calls:
// its four quotients are T / (25^(g+1) times the half-pass's denominator) and the new term
// T / 25^4, five divisions where the calls one by one take eight. A phase-3 walk is one call:
// the first quotient T / (57121 k), the new term T / 57121^2 and the second quotient from it,
// three divisions instead of four.
//
// Every core. Fill, sweep and drain go by time, so a group of calls swept together can be taken
// through its times in stretches. The next group divides what this one stored: its stretch can
// run once the stretch before it in its own group is done and the group before has taken the
// elements the stretch reads (wavefront_schedule.cc). So the phase is a two-dimensional wavefront
// of tasks (group, stretch), and the task library (oneTBB) runs each on a free thread as soon as
// it is ready, so that a thread slowed by another program delays one task, not a whole row of
// them. Each group starts at its own LeadIndex and its stretches shrink with what is left of the
// arrays, so no thread is handed elements that the terms have already left. The task library
// starts its threads slowly, so the calling thread sweeps on its own at the start of the phase
// until most of them have come (WavefrontThreads); then it only watches: it shows each finished
// group's spinner steps in order, with the break check before each, checks for a break at least
// every millisecond while it waits, and on a break cancels the tasks not yet begun and waits for
// those running before the break goes on. A
// group's LeadIndex after it is read from the term by the stretch that passes the time when the
// group's last walk has left every element it could reach, before the next group begins; phase
// 1's TailIndex follows from where it stood (phase1_arctan5.cc, TailCourse), since the term
// elements a scan would read may already hold the next group's work. thread_plan.cc picks the
// threads: one below about 18000 places, otherwise as many as the cores this process
// may use (its affinity mask, as the task library counts them) and the arrays give work to; the
// calls left once the stretches of a group would be too few run on one thread. A build without
// the task library (ZELMAR_THREADS off) leaves all this out and computes on one thread.
//
// Why it is bit-identical to the plain form. Each walk still divides the term that the walk
// before it stored, and every truncation falls where the plain form makes it: the plain form
// cuts the term's divisions at the scratch element once TailIndex has reached ElementCount, and
// before that the term is exact and nothing is cut from it; it cuts each quotient at the last
// element of its half-pass (ElementCount, or the scratch element once TailIndex has reached
// ElementCount), and a floor at an element is the floor of any floor at a later one, so the
// composed floor is the floor of the floors. In the sweep where TailIndex reaches ElementCount
// only the half-passes that run through the scratch element take their quotients there.
// A phase-1 walk starts at the LeadIndex of its first half-pass; before the LeadIndex of a
// later half-pass the term and its quotients are zero, so it stores 0 over 0 there and adds 0.
// LeadIndex and TailIndex are read from the term after the sweep: LeadIndex is always its first
// non-zero element, and in phase 1, while the term is exact, TailIndex its last. The divisions
// by multiplication give the exact quotient for every dividend and divisor that can occur
// (exact_division.h, composed divisors up to about 8.4e10 of the 2.2e11 proven), and the guards
// of the plain form are replaced by range checks made once before the phase (range_checks.h): a
// state for which they cannot prove that no guard would fire is left to the plain form, which
// then makes the same report.
//
// What proves it: tests/engine_fast compares the fast form, in every vector unit this processor
// has and on 2, 3, 7 and 64 threads, with the plain form, state and spinner steps, for every
// ElementCount up to 753, from any call of each phase (phase 1 also at a size where sweeps run
// through the scratch element), with the largest divisors the range checks accept, and at the
// programs' largest sizes, breaks a threaded phase at several checks, and checks the exact
// division by every composed divisor and at the extremes of its range; the tsan preset runs the
// engine's tests under ThreadSanitizer; tests/engine checks the plain form, and the digits of pi,
// through the door.
#include "engine/fast/phase1_arctan5.h"
#include "engine/fast/phase3_arctan239.h"
#include "engine/fast/thread_plan.h"
#include "engine/phases.h"

namespace zelmar {
namespace {

WavefrontPlan PlanFor(int element_count, int threads) {
  if constexpr (kEngineThreads) return PlanForElements(element_count, threads);
  return WavefrontPlan{};
}

int CoresToUse() {
  if constexpr (kEngineThreads) return UsableCores();
  return 1;
}

}  // namespace

void RunPhase1OnThreads(SeriesState& state, PhaseHooks& hooks, int threads) {
  if (Phase1FastFormApplies(state)) {
    RunPhase1Fast(state, hooks, DetectVectorUnit(), PlanFor(state.ElementCount, threads));
  } else {
    RunPhase1Plain(state, hooks);
  }
}

void RunPhase3OnThreads(SeriesState& state, PhaseHooks& hooks, int threads) {
  if (Phase3FastFormApplies(state)) {
    RunPhase3Fast(state, hooks, DetectVectorUnit(), PlanFor(state.ElementCount, threads));
  } else {
    RunPhase3Plain(state, hooks);
  }
}

void RunPhase1(SeriesState& state, PhaseHooks& hooks) {
  RunPhase1OnThreads(state, hooks, CoresToUse());
}

void RunPhase3(SeriesState& state, PhaseHooks& hooks) {
  RunPhase3OnThreads(state, hooks, CoresToUse());
}

}  // namespace zelmar
