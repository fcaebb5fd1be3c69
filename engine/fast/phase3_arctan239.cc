#include "engine/fast/phase3_arctan239.h"

#include <algorithm>
#include <cstdint>

#include "engine/fast/phase_loop.h"
#include "engine/fast/range_checks.h"
#include "engine/fast/swept_call_groups.h"
#include "engine/fast/wavefront_schedule.h"

namespace zelmar {
namespace {

constexpr int kChains = kArcTan239Chains;
constexpr int kShortestSweep = kChains;

void TakeElements(ArcTan239Chain& chain, std::int16_t* term, std::int32_t* sum, int first,
                  int last) {
  for (int i = first; i <= last; ++i) ArcTan239Step(chain, term[i], sum[i]);
}

// LeadIndex after a call that started at `lead`: two elements on, or three when the element two
// on has been emptied.
int NextLead(const std::int16_t* term, int lead) {
  return term[lead + 2] == 0 ? lead + 3 : lead + 2;
}

void OneCall(SeriesState& state) {
  std::int16_t* const term = state.TermArray.data();
  std::int32_t* const sum = state.SumArray.data();
  const int lead = state.LeadIndex;
  ArcTan239Chain chain = ArcTan239ChainFrom(state.Divisor);
  StartArcTan239Chain(chain, term[lead]);
  TakeElements(chain, term, sum, lead + 1, state.ElementCount);
  state.LeadIndex = static_cast<std::int16_t>(NextLead(term, lead));
  state.Divisor += 4;
}

bool SweepFitsAt(int lead, int n) { return lead + 4 * kChains + kShortestSweep <= n; }

bool SweepFits(const SeriesState& state) {
  return SweepFitsAt(state.LeadIndex, state.ElementCount);
}

// kChains calls as one wavefront; chain j is call j and, as in the sweep, takes element t - j at
// time t. The fill takes each chain from the element after its LeadIndex up to element
// first_time - j - 1: chain j starts where chain j - 1 leaves LeadIndex, two or three elements
// on, which is settled once chain j - 1 has taken the element two after its own LeadIndex, before
// chain j's time comes; chain j then takes its first remainder from the element that chain j - 1
// stored at that LeadIndex, whole. The drain takes every chain on to ElementCount. Fill, sweep and
// drain go by time, so the calls can be taken through any stretches of times in order, on one
// thread or as tasks of the threaded wavefront.
class SweptCalls {
 public:
  void Begin(std::int16_t* term, std::int32_t* sum, int n, int lead, std::int32_t divisor,
             VectorUnit unit) {
    term_ = term;
    sum_ = sum;
    n_ = n;
    unit_ = unit;
    first_time_ = lead + 4 * kChains;
    lead_[0] = lead;
    started_ = 1;
    for (int j = 0; j < kChains; ++j) chains_[j] = ArcTan239ChainFrom(divisor + 4 * j);
  }

  int FirstTime() const { return lead_[0] + 1; }
  int EndTime() const { return n_ + kChains; }
  /// Every chain has settled the LeadIndex of the call after it by the end of the fill.
  int SettledTime() const { return first_time_; }
  int LeadAfter() const { return lead_[kChains]; }

  /// Times from..to-1.
  void Take(int from, int to) {
    const int last_time = n_;
    if (from < first_time_) Fill(from, std::min(to, first_time_));
    const int sweep_from = std::max(from, first_time_);
    const int sweep_to = std::min(to, last_time + 1);
    if (sweep_from < sweep_to) {
      SweepArcTan239(ArcTan239Sweep{term_, sum_, sweep_from, sweep_to - 1, chains_}, unit_);
    }
    if (to > last_time + 1) Drain(std::max(from, last_time + 1), to);
  }

 private:
  void Fill(int from, int to) {
    for (int t = from; t < to; ++t) {
      for (int j = 0; j < started_; ++j) {
        const int element = t - j;
        if (element <= lead_[j]) continue;
        if (element == lead_[j] + 1) StartArcTan239Chain(chains_[j], term_[lead_[j]]);
        ArcTan239Step(chains_[j], term_[element], sum_[element]);
        if (element == lead_[j] + 2) {
          lead_[j + 1] = NextLead(term_, lead_[j]);
          started_ = std::min(kChains, j + 2);
        }
      }
    }
  }

  void Drain(int from, int to) {
    for (int t = from; t < to; ++t) {
      for (int j = t - n_; j < kChains; ++j) {
        const int element = t - j;
        ArcTan239Step(chains_[j], term_[element], sum_[element]);
      }
    }
  }

  std::int16_t* term_ = nullptr;
  std::int32_t* sum_ = nullptr;
  int n_ = 0;
  VectorUnit unit_ = VectorUnit::kPortable;
  int first_time_ = 0;
  ArcTan239Chain chains_[kChains];
  int lead_[kChains + 1] = {};
  int started_ = 1;  // chains whose LeadIndex is settled
};

void SweepCallsAtOnce(SeriesState& state, VectorUnit unit) {
  SweptCalls calls;
  calls.Begin(state.TermArray.data(), state.SumArray.data(), state.ElementCount, state.LeadIndex,
              state.Divisor, unit);
  calls.Take(calls.FirstTime(), calls.EndTime());
  state.LeadIndex = static_cast<std::int16_t>(calls.LeadAfter());
  state.Divisor += 4 * kChains;
}

// The threaded wavefront's view of the calls of phase 3: group g is calls 16g + 1 to 16g + 16 of
// this stretch of the phase, swept as by SweepCallsAtOnce.
class Phase3Groups final : public SweptCallGroups<SweptCalls, kChains, kChains> {
 public:
  static constexpr int kPhase = 3;

  Phase3Groups(SeriesState& state, PhaseHooks& hooks, VectorUnit unit)
      : SweptCallGroups(state, hooks, unit, GroupBound(state)) {}

  bool Begin(int g) override {
    SeriesState& swept = state();
    const int lead = LeadBefore(g);
    if (!SweepFitsAt(lead, swept.ElementCount)) return false;
    At(g).Begin(swept.TermArray.data(), swept.SumArray.data(), swept.ElementCount, lead,
                DivisorBefore(g), unit());
    return true;
  }

  void Show(int g) override { ShowGroups(g, g + 1); }
  void ShowGroups(int from, int to) override { ShowGroupsAtOnce(from, to, kPhase); }

 private:
  // LeadIndex moves on by at least two elements per call.
  static int GroupBound(const SeriesState& state) {
    return (state.ElementCount - state.LeadIndex + 1) / 2 / kChains + 2;
  }
};

}  // namespace

bool Phase3FastFormApplies(const SeriesState& state) {
  const int n = state.ElementCount;
  const int lead = state.LeadIndex;
  if (!ArraysSpanElements(state, n) || lead < 1 || lead >= n) return false;
  // A call that ends beside the scratch element reads it to settle LeadIndex.
  if (!TermElementsInRange(state.TermArray.data(), lead, n + 1)) return false;
  // LeadIndex moves on by at least two elements per call.
  const std::int64_t calls = (n - lead + 1) / 2 + 1;
  const std::int64_t last_divisor = state.Divisor + 4 * calls + 2;
  // So the first quotient's composed divisor, and 57121^2, stay within the wide divisions' range.
  static_assert(std::int64_t{k239Squared} * kLargestExactDivisor <= kLargestWideDivisor &&
                k239Fourth <= kLargestWideDivisor);
  if (state.Divisor < 2 || last_divisor > kLargestExactDivisor) return false;
  // Each call adds one quotient and subtracts another, both in 0..9999.
  return SumElementsWithin(state.SumArray.data(), lead + 1, n, kLargestQuotient * calls);
}

void RunPhase3Fast(SeriesState& state, PhaseHooks& hooks, VectorUnit unit,
                   const WavefrontPlan& plan) {
  const auto sweep = [unit](SeriesState& swept) { SweepCallsAtOnce(swept, unit); };
  if constexpr (kEngineThreads) {
    if (plan.threads > 1) {
      hooks.BreakCheck();
      WavefrontThreads threads(plan);
      SweepWhile(state, hooks, Phase3Groups::kPhase, kChains, SweepFits, sweep,
                 [&threads] { return !threads.Ready(); });
      Phase3Groups groups(state, hooks, unit);
      threads.RunWavefront(groups, hooks);
      groups.FinishShowing(Phase3Groups::kPhase);
    }
  }
  RunFastPhaseLoop(state, hooks, Phase3Groups::kPhase, kChains, SweepFits, sweep, OneCall);
}

void RunPhase3Fast(SeriesState& state, PhaseHooks& hooks, VectorUnit unit) {
  RunPhase3Fast(state, hooks, unit, WavefrontPlan{});
}

}  // namespace zelmar
