#include "engine/fast/phase1_arctan5.h"

#include <algorithm>
#include <cstdint>

#include "engine/fast/phase_loop.h"
#include "engine/fast/range_checks.h"
#include "engine/fast/swept_call_groups.h"
#include "engine/fast/wavefront_schedule.h"

namespace zelmar {
namespace {

constexpr int kChains = kArcTan5Chains;
constexpr int kCallsPerSweep = kChains * kArcTan5CallsPerChain;
constexpr int kHalfPassesPerSweep = 2 * kCallsPerSweep;
// A shorter wavefront gains too little over the element-by-element fill and drain around it.
constexpr int kShortestSweep = kChains;

// The half-pass of the single calls: the plain form's steps, divisions by multiplication.
struct HalfPassChain {
  ExactDivisor k;
  bool subtract;       // first half-pass of a call: quotients are taken off SumArray
  std::int32_t r = 0;  // remainder of the division of the term by 25
  std::int32_t u = 0;  // remainder of the division of the new term by k
};

constexpr std::int32_t kBaseOverFiveSquared = kBase / kFiveSquared;

// Divides the term element by 25 in place, then takes the new element divided by k into the sum.
void HalfPassStep(HalfPassChain& chain, std::int16_t& term, std::int32_t& sum) {
  // 25 divides 10000, so (r * 10000 + element) / 25 is r * 400 + element / 25, and the remainder
  // is that of the element alone.
  const std::int32_t x = chain.r * kBaseOverFiveSquared + term / kFiveSquared;
  chain.r = term % kFiveSquared;
  term = static_cast<std::int16_t>(x);
  const std::int32_t yq = chain.u * kBase + x;
  const std::int32_t q = chain.k.Quotient(yq);
  chain.u = yq - q * chain.k.value();
  sum += chain.subtract ? -q : q;
}

// While TailIndex < ElementCount every element after it is zero, and the division by 25 leaves
// the remainder 0 after element TailIndex + 1; so the plain form's quotient-only steps up to
// ElementCount are full steps that store 0 over 0, and a half-pass is full steps from LeadIndex
// to ElementCount, or on through the scratch element once TailIndex has reached ElementCount.
int LastElementOfHalfPass(int tail, int n) { return tail == n ? n + 1 : n; }

void OneCall(SeriesState& state) {
  std::int16_t* const term = state.TermArray.data();
  std::int32_t* const sum = state.SumArray.data();
  for (int half = 0; half < 2; ++half) {
    HalfPassChain chain{ExactDivisor(state.Divisor + 2 * half), half == 0};
    const int last = LastElementOfHalfPass(state.TailIndex, state.ElementCount);
    for (int i = state.LeadIndex; i <= last; ++i) HalfPassStep(chain, term[i], sum[i]);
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

// LeadIndex is the first non-zero element of the term: a half-pass that empties element
// LeadIndex leaves at least 400 in the element after it. So a sweep's half-passes move it on by
// at most kHalfPassesPerSweep elements.
int FirstNonZeroElement(const std::int16_t* term, int from) {
  int i = from;
  while (term[i] == 0) ++i;
  return i;
}

bool LeadLeavesRoom(int lead, int n) { return lead + kHalfPassesPerSweep + kShortestSweep <= n; }

// Where TailIndex goes, without reading the term. An exact term m / 10^p whose last digit (that
// of m) is neither 0 nor 5 becomes 4m / 10^(p+2) in a half-pass, whose last digit 4m mod 10 is
// again neither 0 nor 5: its last non-zero place moves on by exactly two, and TailIndex is the
// element that holds it, until it reaches ElementCount (where the division by 25 keeps the term
// exact, 4m / 10^(p+2) ending no later than the element after TailIndex). The runs of the programs
// start from 16/5, whose last digit is 2. The threaded wavefront needs this: by the time a group
// of calls could scan for its last non-zero element, the calls after it may be rewriting it. And
// it tells which half-passes of a sweep begin before TailIndex reaches ElementCount.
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

  /// How many of the `count` half-passes after the first `half_passes` begin with TailIndex
  /// short of ElementCount.
  int HalfPassesShortOf(int half_passes, int count) const {
    int short_of = 0;
    while (short_of < count && TailAfter(half_passes + short_of) < n_) ++short_of;
    return short_of;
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

// How many of the next kHalfPassesPerSweep half-passes end at ElementCount: those that begin
// while TailIndex is short of it. The others run on through the scratch element. None do once
// TailIndex has reached ElementCount; all do while it is too far from it for any of them to reach
// it (TailIndex moves on by at most one per half-pass); in between, the course of TailIndex tells,
// where it is known, and otherwise -1: single calls then.
int HalfPassesShortOfScratch(const SeriesState& state) {
  const int n = state.ElementCount;
  if (state.TailIndex == n) return 0;
  if (state.TailIndex + kHalfPassesPerSweep <= n) return kHalfPassesPerSweep;
  if (!TailCourse::Knows(state)) return -1;
  return TailCourse(state).HalfPassesShortOf(0, kHalfPassesPerSweep);
}

bool SweepFits(const SeriesState& state) {
  return HalfPassesShortOfScratch(state) >= 0 &&
         LeadLeavesRoom(state.LeadIndex, state.ElementCount);
}

// kCallsPerSweep calls as one wavefront of kChains chains of two calls each; chain j takes
// element t - j at time t. Every chain starts at the sweep's LeadIndex: the elements that lie
// before the LeadIndex of the chain's own first half-pass are zero in the term it takes, and
// their quotients too, so the steps there store 0 over 0 and add 0 to the sum, as the plain form
// does by not taking them. The fill takes chain j from LeadIndex up to element first_time - j - 1,
// the sweep stops short of ElementCount, and the drain takes every chain on to the last element
// of its half-passes. Where some of the half-passes end at ElementCount and the later ones run
// on through the scratch element (TailIndex reaching ElementCount during the calls), every chain
// takes the scratch element, and there only the half-passes that run through it take their
// quotients into the sum. That is the plain form's result: while TailIndex is short of
// ElementCount the term is exact and ends at TailIndex + 1 at the latest, so a half-pass that
// ends at ElementCount cuts nothing from the term, and in the term that a chain stores the
// scratch element holds 0 whenever none of its half-passes ran through it. Fill, sweep and drain
// go by time, so the calls can be taken through any stretches of times in order, on one thread
// or as tasks of the threaded wavefront. The LeadIndex after the sweep is settled once the last
// chain has taken the elements it can reach, and is found then, before any later calls could
// write to them.
class SweptCalls {
 public:
  /// The first `short_of_scratch` of the kHalfPassesPerSweep half-passes end at ElementCount,
  /// the rest at the scratch element.
  void Begin(std::int16_t* term, std::int32_t* sum, int n, int lead, int short_of_scratch,
             std::int32_t divisor, VectorUnit unit) {
    term_ = term;
    sum_ = sum;
    n_ = n;
    unit_ = unit;
    lead_ = lead;
    lead_after_ = lead;
    short_of_scratch_ = short_of_scratch;
    last_element_ = short_of_scratch < kHalfPassesPerSweep ? n + 1 : n;
    for (int j = 0; j < kChains; ++j) {
      chains_[j] = ArcTan5ChainFrom(divisor + 2 * kArcTan5HalfPassesPerChain * j);
    }
  }

  int FirstTime() const { return lead_; }
  int EndTime() const { return last_element_ + kChains; }
  /// Once the times before this one are taken, the elements up to kHalfPassesPerSweep after
  /// LeadIndex have been left by the last chain, and LeadAfter() is known.
  int SettledTime() const { return lead_ + kHalfPassesPerSweep + kChains; }
  int LeadAfter() const { return lead_after_; }

  /// Times from..to-1.
  void Take(int from, int to) {
    const int first_time = lead_ + kChains - 1;
    const int last_time = n_ - 1;
    if (from < first_time) Fill(from, std::min(to, first_time));
    const int sweep_from = std::max(from, first_time);
    const int sweep_to = std::min(to, last_time + 1);
    if (sweep_from < sweep_to) {
      SweepArcTan5(ArcTan5Sweep{term_, sum_, sweep_from, sweep_to - 1, chains_}, unit_);
    }
    if (to > last_time + 1) Drain(std::max(from, last_time + 1), to);
    if (from < SettledTime() && SettledTime() <= to) {
      lead_after_ = FirstNonZeroElement(term_, lead_);
    }
  }

 private:
  void Fill(int from, int to) {
    for (int t = from; t < to; ++t) {
      for (int j = 0; j <= t - lead_; ++j) ArcTan5Step(chains_[j], term_[t - j], sum_[t - j]);
    }
  }

  void Drain(int from, int to) {
    for (int t = from; t < to; ++t) {
      for (int j = std::max(0, t - last_element_); j < kChains; ++j) {
        const int element = t - j;
        const int first_taken = element > n_ ? FirstHalfPassThroughScratch(j) : 0;
        ArcTan5StepFrom(first_taken, chains_[j], term_[element], sum_[element]);
      }
    }
  }

  // Of chain j's half-passes, the first that runs through the scratch element (or none: 4).
  int FirstHalfPassThroughScratch(int j) const {
    return std::clamp(short_of_scratch_ - kArcTan5HalfPassesPerChain * j, 0,
                      kArcTan5HalfPassesPerChain);
  }

  std::int16_t* term_ = nullptr;
  std::int32_t* sum_ = nullptr;
  int n_ = 0;
  VectorUnit unit_ = VectorUnit::kPortable;
  int lead_ = 0;
  int lead_after_ = 0;
  int short_of_scratch_ = 0;
  int last_element_ = 0;
  ArcTan5Chain chains_[kChains];
};

void SweepCallsAtOnce(SeriesState& state, VectorUnit unit) {
  std::int16_t* const term = state.TermArray.data();
  const int n = state.ElementCount;
  const int short_of_scratch = HalfPassesShortOfScratch(state);
  SweptCalls calls;
  calls.Begin(term, state.SumArray.data(), n, state.LeadIndex, short_of_scratch, state.Divisor,
              unit);
  calls.Take(calls.FirstTime(), calls.EndTime());
  state.LeadIndex = static_cast<std::int16_t>(calls.LeadAfter());
  // Once a half-pass has begun with TailIndex at ElementCount it stays there; before, the term
  // is exact and TailIndex its last non-zero element.
  if (short_of_scratch < kHalfPassesPerSweep) {
    state.TailIndex = static_cast<std::int16_t>(n);
  } else {
    state.TailIndex = static_cast<std::int16_t>(
        LastNonZeroElement(term, std::min(n, state.TailIndex + kHalfPassesPerSweep)));
  }
  state.Divisor += 4 * kCallsPerSweep;
}

// The threaded wavefront's view of the calls of phase 1: group g is calls 32g + 1 to 32g + 32 of
// this stretch of the phase, swept as by SweepCallsAtOnce. The wavefront ends before the first
// group that starts too near the end.
class Phase1Groups final : public SweptCallGroups<SweptCalls, kChains, kCallsPerSweep> {
 public:
  static constexpr int kPhase = 1;

  Phase1Groups(SeriesState& state, PhaseHooks& hooks, VectorUnit unit)
      : SweptCallGroups(state, hooks, unit, GroupBound(state)), tail_(state) {}

  bool Begin(int g) override {
    SeriesState& swept = state();
    const int n = swept.ElementCount;
    const int lead = LeadBefore(g);
    if (!LeadLeavesRoom(lead, n)) return false;
    At(g).Begin(swept.TermArray.data(), swept.SumArray.data(), n, lead,
                tail_.HalfPassesShortOf(kHalfPassesPerSweep * g, kHalfPassesPerSweep),
                DivisorBefore(g), unit());
    return true;
  }

  void Show(int g) override { ShowGroups(g, g + 1); }
  void ShowGroups(int from, int to) override {
    state().TailIndex = static_cast<std::int16_t>(TailBefore(to));
    ShowGroupsAtOnce(from, to, kPhase);
  }

 private:
  // LeadIndex moves on at least once in three half-passes (Phase1FastFormApplies).
  static int GroupBound(const SeriesState& state) {
    return (3 * (state.ElementCount - state.LeadIndex) + 1) / 2 / kCallsPerSweep + 2;
  }
  int TailBefore(int g) const { return tail_.TailAfter(kHalfPassesPerSweep * g); }

  const TailCourse tail_;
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
  if (!TermElementsInRange(term, lead, n + 1) || term[lead] == 0) return false;
  if (tail < n) {
    // The exact term: last live element non-zero, nothing after it.
    if (term[tail] == 0) return false;
    if (std::any_of(term + tail + 1, term + n + 2, [](std::int16_t e) { return e != 0; })) {
      return false;
    }
  }
  // A half-pass divides element LeadIndex, below 25^3, by 25 with no remainder coming in, so
  // LeadIndex moves on at least once in three half-passes.
  const std::int64_t calls = (3 * std::int64_t{n - lead} + 1) / 2 + 1;
  const std::int64_t last_divisor = state.Divisor + 4 * calls;
  // So every composed divisor of a chain stays within what the wide divisions are proven for.
  static_assert(ArcTan5ComposedDivisor(kLargestExactDivisor, kArcTan5HalfPassesPerChain - 1) <=
                kLargestWideDivisor);
  if (state.Divisor < 2 || last_divisor > kLargestExactDivisor) return false;
  // Each half-pass moves a SumArray element by one quotient of at most 9999.
  return SumElementsWithin(state.SumArray.data(), lead, n + 1, 2 * kLargestQuotient * calls);
}

void RunPhase1Fast(SeriesState& state, PhaseHooks& hooks, VectorUnit unit,
                   const WavefrontPlan& plan) {
  const auto sweep = [unit](SeriesState& swept) { SweepCallsAtOnce(swept, unit); };
  // The threaded part of the phase, as far as the calls left are many enough, the calling thread
  // sweeping on its own until the threads have come; the rest on one thread.
  if constexpr (kEngineThreads) {
    if (plan.threads > 1 && state.LeadIndex < state.ElementCount && TailCourse::Knows(state)) {
      hooks.BreakCheck();
      WavefrontThreads threads(plan);
      SweepWhile(state, hooks, Phase1Groups::kPhase, kCallsPerSweep, SweepFits, sweep,
                 [&threads] { return !threads.Ready(); });
      Phase1Groups groups(state, hooks, unit);
      threads.RunWavefront(groups, hooks);
      groups.FinishShowing(Phase1Groups::kPhase);
    }
  }
  RunFastPhaseLoop(state, hooks, Phase1Groups::kPhase, kCallsPerSweep, SweepFits, sweep, OneCall);
}

void RunPhase1Fast(SeriesState& state, PhaseHooks& hooks, VectorUnit unit) {
  RunPhase1Fast(state, hooks, unit, WavefrontPlan{});
}

}  // namespace zelmar
