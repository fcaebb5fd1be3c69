#include "engine/fast/phase1_arctan5.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/fast/phase_loop.h"
#include "engine/fast/range_checks.h"
#include "engine/fast/wavefront_schedule.h"

namespace zelmar {
namespace {

constexpr int kChains = kArcTan5Chains;
constexpr int kCallsPerSweep = kChains / 2;
// A shorter wavefront gains too little over the element-by-element fill and drain around it.
constexpr int kShortestSweep = kChains;

ArcTan5Chain HalfPassChain(std::int32_t k, bool subtract) {
  return ArcTan5Chain{ExactDivisor(k), subtract};
}

void TakeElements(ArcTan5Chain& chain, std::int16_t* term, std::int32_t* sum, int first, int last) {
  for (int i = first; i <= last; ++i) ArcTan5Step(chain, term[i], sum[i]);
}

// While TailIndex < ElementCount every element after it is zero, and the division by 25 leaves
// the remainder 0 after element TailIndex + 1; so the plain form's quotient-only steps up to
// ElementCount are full steps that store 0 over 0, and a half-pass is full steps from LeadIndex
// to ElementCount, or on through the scratch element once TailIndex has reached ElementCount.
int LastElementOfHalfPass(const SeriesState& state) {
  return state.TailIndex == state.ElementCount ? state.ElementCount + 1 : state.ElementCount;
}

void OneCall(SeriesState& state) {
  std::int16_t* const term = state.TermArray.data();
  std::int32_t* const sum = state.SumArray.data();
  for (int half = 0; half < 2; ++half) {
    ArcTan5Chain chain = HalfPassChain(state.Divisor + 2 * half, half == 0);
    TakeElements(chain, term, sum, state.LeadIndex, LastElementOfHalfPass(state));
    if (state.TailIndex < state.ElementCount && term[state.TailIndex + 1] > 0) ++state.TailIndex;
    if (term[state.LeadIndex] == 0) ++state.LeadIndex;
  }
  state.Divisor += 4;
}

// While the term is exact, its last non-zero element is TailIndex (16/5^e ends in a non-zero
// place, and a division by 25 moves that end on by one element or not at all).
int LastNonZeroElement(const std::int16_t* term, int from) {
  int i = from;
  while (term[i] == 0) --i;
  return i;
}

bool SweepFitsAt(int lead, int n) { return lead + 2 * kChains + kShortestSweep <= n; }

bool SweepFits(const SeriesState& state) {
  return SweepFitsAt(state.LeadIndex, state.ElementCount);
}

// kCallsPerSweep calls as one wavefront of kChains half-passes; chain j is half-pass j and, as
// in the sweep, takes element t - j at time t. The fill takes each chain from its first element
// up to element first_time - j - 1: chain j starts at the LeadIndex that chain j - 1 leaves, which
// is settled as soon as chain j - 1 has taken its own first element, a time before chain j could
// start, and moves on by at most one element per half-pass. The sweep stops short of
// ElementCount; the drain takes each chain to its end, through the scratch element once the
// chain before it has left element ElementCount non-zero (which is when TailIndex reaches it).
// Fill, sweep and drain go by time, so the calls can be taken through any stretches of times in
// order, on one thread or as tasks of the threaded wavefront.
class SweptCalls {
 public:
  void Begin(std::int16_t* term, std::int32_t* sum, int n, int lead, bool tail_at_end,
             std::int32_t divisor, VectorUnit unit) {
    term_ = term;
    sum_ = sum;
    n_ = n;
    unit_ = unit;
    first_time_ = lead + 2 * kChains;
    lead_[0] = lead;
    started_ = 1;
    through_scratch_[0] = tail_at_end;
    for (int j = 0; j < kChains; ++j) chains_[j] = HalfPassChain(divisor + 2 * j, j % 2 == 0);
  }

  int FirstTime() const { return lead_[0]; }
  int EndTime() const { return n_ + kChains + 1; }
  /// Every chain has found its first element, the next calls' LeadIndex among them, by the end
  /// of the fill.
  int SettledTime() const { return first_time_; }
  int LeadAfter() const { return lead_[kChains]; }
  bool TailAtEndAfter() const { return through_scratch_[kChains]; }

  /// Times from..to-1.
  void Take(int from, int to) {
    const int last_time = n_ - 1;
    if (from < first_time_) Fill(from, std::min(to, first_time_));
    const int sweep_from = std::max(from, first_time_);
    const int sweep_to = std::min(to, last_time + 1);
    if (sweep_from < sweep_to) {
      SweepArcTan5(ArcTan5Sweep{term_, sum_, sweep_from, sweep_to - 1, chains_}, unit_);
    }
    if (to > last_time + 1) Drain(std::max(from, last_time + 1), to);
  }

 private:
  void Fill(int from, int to) {
    for (int t = from; t < to; ++t) {
      for (int j = 0; j < started_; ++j) {
        const int element = t - j;
        if (element < lead_[j]) continue;
        ArcTan5Step(chains_[j], term_[element], sum_[element]);
        if (element == lead_[j]) {
          lead_[j + 1] = term_[element] == 0 ? element + 1 : element;
          started_ = std::min(kChains, j + 2);
        }
      }
    }
  }

  void Drain(int from, int to) {
    const int n = n_;
    for (int t = from; t < to; ++t) {
      for (int j = 0; j < kChains; ++j) {
        const int element = t - j;
        if (element > n + 1 || (element == n + 1 && !through_scratch_[j])) continue;
        ArcTan5Step(chains_[j], term_[element], sum_[element]);
        if (element == n) through_scratch_[j + 1] = through_scratch_[j] || term_[n] > 0;
      }
    }
  }

  std::int16_t* term_ = nullptr;
  std::int32_t* sum_ = nullptr;
  int n_ = 0;
  VectorUnit unit_ = VectorUnit::kPortable;
  int first_time_ = 0;
  ArcTan5Chain chains_[kChains];
  int lead_[kChains + 1] = {};
  int started_ = 1;  // chains whose first element is settled
  bool through_scratch_[kChains + 1] = {};
};

void SweepCallsAtOnce(SeriesState& state, VectorUnit unit) {
  std::int16_t* const term = state.TermArray.data();
  const int n = state.ElementCount;
  SweptCalls calls;
  calls.Begin(term, state.SumArray.data(), n, state.LeadIndex, state.TailIndex == n, state.Divisor,
              unit);
  calls.Take(calls.FirstTime(), calls.EndTime());
  state.LeadIndex = static_cast<std::int16_t>(calls.LeadAfter());
  const int tail_bound = std::min(n - 1, state.TailIndex + kChains);
  state.TailIndex =
      static_cast<std::int16_t>(calls.TailAtEndAfter() ? n : LastNonZeroElement(term, tail_bound));
  state.Divisor += 2 * kChains;
}

// Where TailIndex goes, without reading the term. An exact term m / 10^p whose last digit (that
// of m) is neither 0 nor 5 becomes 4m / 10^(p+2) in a half-pass, whose last digit 4m mod 10 is
// again neither 0 nor 5: its last non-zero place moves on by exactly two, and TailIndex is the
// element that holds it, until it reaches ElementCount (where the division by 25 keeps the term
// exact, 4m / 10^(p+2) ending no later than the element after TailIndex). The runs of the programs
// start from 16/5, whose last digit is 2. The threaded wavefront needs this: by the time a group
// of calls could scan for its last non-zero element, the calls after it may be rewriting it.
class TailCourse {
 public:
  /// Whether the course is known for the state; Phase1FastFormApplies holds already.
  static bool Knows(const SeriesState& state) {
    if (state.TailIndex == state.ElementCount) return true;
    if (state.TailIndex < 2) return false;
    const int last = state.TermArray[state.TailIndex];
    return last > 0 && LastDigitOf(last) != 5;
  }

  explicit TailCourse(const SeriesState& state) : n_(state.ElementCount) {
    if (state.TailIndex == n_) {
      place_ = 4 * n_;
      return;
    }
    int last = state.TermArray[state.TailIndex];
    int zeros = 0;
    for (; last % 10 == 0; last /= 10) ++zeros;
    place_ = 4 * state.TailIndex - 4 - zeros;
  }

  /// TailIndex after `half_passes` more half-passes.
  int TailAfter(int half_passes) const {
    return std::min(n_, ElementOfPlace(place_ + 2 * half_passes));
  }

 private:
  static int LastDigitOf(int value) {
    while (value % 10 == 0) value /= 10;
    return value % 10;
  }
  // Element k >= 2 holds the places 4k - 7 to 4k - 4.
  static int ElementOfPlace(int place) { return (place + 7) / 4; }

  int n_;
  int place_;
};

// The threaded wavefront's view of the calls of phase 1: group g is calls 6g + 1 to 6g + 6 of
// this stretch of the phase, swept as by SweepCallsAtOnce.
class Phase1Groups final : public WavefrontGroups {
 public:
  Phase1Groups(SeriesState& state, PhaseHooks& hooks, VectorUnit unit)
      : state_(state),
        hooks_(hooks),
        unit_(unit),
        tail_(state),
        first_divisor_(state.Divisor),
        first_lead_(state.LeadIndex),
        groups_(static_cast<std::size_t>(GroupBound(state))) {}

  int Chains() const override { return kChains; }
  int GroupLimit() const override { return static_cast<int>(groups_.size()); }

  bool Begin(int g) override {
    const int lead = g == 0 ? first_lead_ : At(g - 1).LeadAfter();
    if (!SweepFitsAt(lead, state_.ElementCount)) return false;
    At(g).Begin(state_.TermArray.data(), state_.SumArray.data(), state_.ElementCount, lead,
                TailBefore(g) == state_.ElementCount, DivisorBefore(g), unit_);
    return true;
  }
  int FirstTime(int g) const override { return At(g).FirstTime(); }
  int EndTime(int g) const override { return At(g).EndTime(); }
  int SettledTime(int g) const override { return At(g).SettledTime(); }
  void Run(int g, int from, int to) override { At(g).Take(from, to); }

  void Show(int g) override {
    state_.LeadIndex = static_cast<std::int16_t>(At(g).LeadAfter());
    state_.TailIndex = static_cast<std::int16_t>(TailBefore(g + 1));
    ShowCalls(state_, hooks_, kPhase, kCallsPerSweep, DivisorBefore(g));
  }

  static constexpr int kPhase = 1;

 private:
  // LeadIndex moves on at least once in three half-passes (Phase1FastFormApplies).
  static int GroupBound(const SeriesState& state) {
    return (3 * (state.ElementCount - state.LeadIndex) + 1) / 2 / kCallsPerSweep + 2;
  }
  SweptCalls& At(int g) { return groups_[static_cast<std::size_t>(g)]; }
  const SweptCalls& At(int g) const { return groups_[static_cast<std::size_t>(g)]; }
  int TailBefore(int g) const { return tail_.TailAfter(kChains * g); }
  std::int32_t DivisorBefore(int g) const { return first_divisor_ + 2 * kChains * g; }

  SeriesState& state_;
  PhaseHooks& hooks_;
  const VectorUnit unit_;
  const TailCourse tail_;
  const std::int32_t first_divisor_;
  const int first_lead_;
  std::vector<SweptCalls> groups_;
};

}  // namespace

bool Phase1FastFormApplies(const SeriesState& state) {
  const int n = state.ElementCount;
  const int lead = state.LeadIndex;
  const int tail = state.TailIndex;
  if (!ArraysSpanElements(state, n) || lead < 1 || lead >= n || tail < lead || tail > n) {
    return false;
  }
  const std::int16_t* const term = state.TermArray.data();
  if (!TermElementsInRange(term, lead, n + 1)) return false;
  if (tail < n) {
    // The exact term: first and last live elements non-zero, nothing after the last.
    if (term[lead] == 0 || term[tail] == 0) return false;
    if (std::any_of(term + tail + 1, term + n + 2, [](std::int16_t e) { return e != 0; })) {
      return false;
    }
  }
  // A half-pass divides element LeadIndex, below 25^3, by 25 with no remainder coming in, so
  // LeadIndex moves on at least once in three half-passes.
  const std::int64_t calls = (3 * std::int64_t{n - lead} + 1) / 2 + 1;
  const std::int64_t last_divisor = state.Divisor + 4 * calls;
  if (state.Divisor < 2 || last_divisor > kLargestExactDivisor) return false;
  // Each half-pass moves a SumArray element by one quotient of at most 9999.
  return SumElementsWithin(state.SumArray.data(), lead, n + 1, 2 * kLargestQuotient * calls);
}

void RunPhase1Fast(SeriesState& state, PhaseHooks& hooks, VectorUnit unit,
                   const WavefrontPlan& plan) {
  constexpr int kPhase = Phase1Groups::kPhase;
  if (plan.threads > 1 && TailCourse::Knows(state)) {
    Phase1Groups groups(state, hooks, unit);
    RunWavefront(groups, plan, hooks);
  }
  RunFastPhaseLoop(
      state, hooks, kPhase, kCallsPerSweep, SweepFits,
      [unit](SeriesState& swept) { SweepCallsAtOnce(swept, unit); }, OneCall);
}

void RunPhase1Fast(SeriesState& state, PhaseHooks& hooks, VectorUnit unit) {
  RunPhase1Fast(state, hooks, unit, WavefrontPlan{});
}

}  // namespace zelmar
