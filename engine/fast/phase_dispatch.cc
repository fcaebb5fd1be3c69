// The fast form of phases 1 and 3, and its one door: RunPhase1 and RunPhase3 of engine/phases.h,
// and RunPhase1OnThreads and RunPhase3OnThreads for the benchmarks, defined here. Nothing outside
// this folder but its tests includes its headers. README.md beside this file pictures the
// wavefront and says why the fast form leaves the plain form's state.
#include "engine/fast/swept_arctan239.h"
#include "engine/fast/swept_arctan5.h"
#include "engine/fast/threads/thread_plan.h"
#include "engine/phases.h"

namespace zelmar {
namespace {

// A benchmark's budget: the cores it names, and every thread asked for.
class CoresOnly final : public ThreadBudget {
 public:
  explicit CoresOnly(int cores) : cores_(cores) {}
  int UsableCores() override { return cores_; }
  int ThreadsGiven(int wanted, std::size_t /*stack_bytes*/) override { return wanted; }
  void EnterComputeThread() override {}

 private:
  int cores_;
};

WavefrontPlan PlanFor(int element_count, ThreadBudget* budget) {
  if constexpr (kEngineThreads) {
    if (budget != nullptr) return PlanForElements(element_count, *budget);
  }
  return WavefrontPlan{};
}

void RunPhase1With(SeriesState& state, PhaseHooks& hooks, ThreadBudget* budget) {
  if (Phase1FastFormApplies(state)) {
    RunPhase1Fast(state, hooks, DetectVectorUnit(), PlanFor(state.ElementCount, budget));
  } else {
    RunPhase1Plain(state, hooks);
  }
}

void RunPhase3With(SeriesState& state, PhaseHooks& hooks, ThreadBudget* budget) {
  if (Phase3FastFormApplies(state)) {
    RunPhase3Fast(state, hooks, DetectVectorUnit(), PlanFor(state.ElementCount, budget));
  } else {
    RunPhase3Plain(state, hooks);
  }
}

}  // namespace

void RunPhase1OnThreads(SeriesState& state, PhaseHooks& hooks, int threads) {
  CoresOnly budget(threads);
  RunPhase1With(state, hooks, &budget);
}

void RunPhase3OnThreads(SeriesState& state, PhaseHooks& hooks, int threads) {
  CoresOnly budget(threads);
  RunPhase3With(state, hooks, &budget);
}

void RunPhase1(SeriesState& state, PhaseHooks& hooks, ThreadBudget* threads) {
  RunPhase1With(state, hooks, threads);
}

void RunPhase3(SeriesState& state, PhaseHooks& hooks, ThreadBudget* threads) {
  RunPhase3With(state, hooks, threads);
}

}  // namespace zelmar
