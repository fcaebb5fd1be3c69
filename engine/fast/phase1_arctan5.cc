#include "engine/fast/phase1_arctan5.h"

#include <algorithm>
#include <cstdint>

#include "engine/fast/phase_loop.h"
#include "engine/fast/range_checks.h"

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

bool SweepFits(const SeriesState& state) {
  return state.LeadIndex + 2 * kChains + kShortestSweep <= state.ElementCount;
}

// kCallsPerSweep calls as one wavefront of kChains half-passes; chain j is half-pass j and, as
// in the sweep, takes element t - j at time t. The fill takes each chain from its first element
// up to element first_time - j - 1: chain j starts at the LeadIndex that chain j - 1 leaves, which
// is settled as soon as chain j - 1 has taken its own first element, a time before chain j could
// start, and moves on by at most one element per half-pass. The sweep stops short of
// ElementCount; the drain takes each chain to its end, through the scratch element once the
// chain before it has left element ElementCount non-zero (which is when TailIndex reaches it).
void SweptCalls(SeriesState& state, VectorUnit unit) {
  std::int16_t* const term = state.TermArray.data();
  std::int32_t* const sum = state.SumArray.data();
  const int n = state.ElementCount;
  const int first_time = state.LeadIndex + 2 * kChains;
  const int last_time = n - 1;

  ArcTan5Chain chains[kChains];
  int lead[kChains + 1];
  lead[0] = state.LeadIndex;
  int started = 1;  // chains whose first element is settled
  for (int j = 0; j < kChains; ++j) chains[j] = HalfPassChain(state.Divisor + 2 * j, j % 2 == 0);
  for (int t = lead[0]; t < first_time; ++t) {
    for (int j = 0; j < started; ++j) {
      const int element = t - j;
      if (element < lead[j]) continue;
      ArcTan5Step(chains[j], term[element], sum[element]);
      if (element == lead[j]) {
        lead[j + 1] = term[element] == 0 ? element + 1 : element;
        started = std::min(kChains, j + 2);
      }
    }
  }

  SweepArcTan5(ArcTan5Sweep{term, sum, first_time, last_time, chains}, unit);

  bool through_scratch[kChains + 1];
  through_scratch[0] = state.TailIndex == n;
  for (int t = last_time + 1; t <= n + kChains; ++t) {
    for (int j = 0; j < kChains; ++j) {
      const int element = t - j;
      if (element > n + 1 || (element == n + 1 && !through_scratch[j])) continue;
      ArcTan5Step(chains[j], term[element], sum[element]);
      if (element == n) through_scratch[j + 1] = through_scratch[j] || term[n] > 0;
    }
  }

  state.LeadIndex = static_cast<std::int16_t>(lead[kChains]);
  const int tail_bound = std::min(n - 1, state.TailIndex + kChains);
  state.TailIndex = static_cast<std::int16_t>(
      through_scratch[kChains] ? n : LastNonZeroElement(term, tail_bound));
  state.Divisor += 2 * kChains;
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

void RunPhase1Fast(SeriesState& state, PhaseHooks& hooks, VectorUnit unit) {
  constexpr int kPhase = 1;
  RunFastPhaseLoop(
      state, hooks, kPhase, kCallsPerSweep, SweepFits,
      [unit](SeriesState& swept) { SweptCalls(swept, unit); }, OneCall);
}

}  // namespace zelmar
