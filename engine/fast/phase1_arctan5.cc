#include "engine/fast/phase1_arctan5.h"

#include <algorithm>
#include <cstdint>

#include "engine/fast/phase_loop.h"
#include "engine/fast/range_checks.h"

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
int LastElementOfHalfPass(const SeriesState& state) {
  return state.TailIndex == state.ElementCount ? state.ElementCount + 1 : state.ElementCount;
}

void OneCall(SeriesState& state) {
  std::int16_t* const term = state.TermArray.data();
  std::int32_t* const sum = state.SumArray.data();
  for (int half = 0; half < 2; ++half) {
    HalfPassChain chain{ExactDivisor(state.Divisor + 2 * half), half == 0};
    for (int i = state.LeadIndex; i <= LastElementOfHalfPass(state); ++i) {
      HalfPassStep(chain, term[i], sum[i]);
    }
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
// LeadIndex leaves at least 400 in the element after it.
int FirstNonZeroElement(const std::int16_t* term, int from) {
  int i = from;
  while (term[i] == 0) ++i;
  return i;
}

// The sweep's half-passes all end at the same element: TailIndex has reached ElementCount, and
// every one goes through the scratch element, or it is too far from it for any of them to
// reach it (TailIndex moves on by at most one per half-pass). In between, single calls.
bool SweepFits(const SeriesState& state) {
  const int n = state.ElementCount;
  const bool same_last_element = state.TailIndex == n || state.TailIndex + kHalfPassesPerSweep <= n;
  return same_last_element && state.LeadIndex + kHalfPassesPerSweep + kShortestSweep <= n;
}

// kCallsPerSweep calls as one wavefront of kChains chains of two calls each; chain j takes
// element t - j at time t. Every chain starts at the sweep's LeadIndex: the elements that lie
// before the LeadIndex of the chain's own first half-pass are zero in the term it takes, and
// their quotients too, so the steps there store 0 over 0 and add 0 to the sum, as the plain form
// does by not taking them. The fill takes chain j from LeadIndex up to element first_time - j - 1,
// the sweep stops short of ElementCount, and the drain takes every chain on to the last element
// of its half-passes.
void SweptCalls(SeriesState& state, VectorUnit unit) {
  std::int16_t* const term = state.TermArray.data();
  std::int32_t* const sum = state.SumArray.data();
  const int n = state.ElementCount;
  const int lead = state.LeadIndex;
  const int first_time = lead + kChains - 1;
  const int last_time = n - 1;
  const int last_element = LastElementOfHalfPass(state);

  ArcTan5Chain chains[kChains];
  for (int j = 0; j < kChains; ++j) {
    chains[j] = ArcTan5ChainFrom(state.Divisor + 2 * kArcTan5HalfPassesPerChain * j);
  }
  for (int t = lead; t < first_time; ++t) {
    for (int j = 0; j <= t - lead; ++j) ArcTan5Step(chains[j], term[t - j], sum[t - j]);
  }

  SweepArcTan5(ArcTan5Sweep{term, sum, first_time, last_time, chains}, unit);

  for (int t = last_time + 1; t <= last_element + kChains - 1; ++t) {
    for (int j = std::max(0, t - last_element); j < kChains; ++j) {
      ArcTan5Step(chains[j], term[t - j], sum[t - j]);
    }
  }

  state.LeadIndex = static_cast<std::int16_t>(FirstNonZeroElement(term, lead));
  if (state.TailIndex < n) {
    state.TailIndex = static_cast<std::int16_t>(
        LastNonZeroElement(term, std::min(n, state.TailIndex + kHalfPassesPerSweep)));
  }
  state.Divisor += 4 * kCallsPerSweep;
}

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

void RunPhase1Fast(SeriesState& state, PhaseHooks& hooks, VectorUnit unit) {
  constexpr int kPhase = 1;
  RunFastPhaseLoop(
      state, hooks, kPhase, kCallsPerSweep, SweepFits,
      [unit](SeriesState& swept) { SweptCalls(swept, unit); }, OneCall);
}

}  // namespace zelmar
