#include "engine/fast/phase3_arctan239.h"

#include <algorithm>
#include <cstdint>

#include "engine/fast/phase_loop.h"
#include "engine/fast/range_checks.h"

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

bool SweepFits(const SeriesState& state) {
  return state.LeadIndex + 4 * kChains + kShortestSweep <= state.ElementCount;
}

// kChains calls as one wavefront; chain j is call j and, as in the sweep, takes element t - j at
// time t. The fill takes each chain from the element after its LeadIndex up to element
// first_time - j - 1: chain j starts where chain j - 1 leaves LeadIndex, two or three elements
// on, which is settled once chain j - 1 has taken the element two after its own LeadIndex, before
// chain j's time comes; chain j then takes its first remainder from the element that chain j - 1
// stored at that LeadIndex, whole. The drain takes every chain on to ElementCount.
void SweptCalls(SeriesState& state, VectorUnit unit) {
  std::int16_t* const term = state.TermArray.data();
  std::int32_t* const sum = state.SumArray.data();
  const int n = state.ElementCount;
  const int first_time = state.LeadIndex + 4 * kChains;
  const int last_time = n;

  ArcTan239Chain chains[kChains];
  int lead[kChains + 1];
  lead[0] = state.LeadIndex;
  int started = 1;  // chains whose LeadIndex is settled
  for (int j = 0; j < kChains; ++j) chains[j] = ArcTan239ChainFrom(state.Divisor + 4 * j);
  for (int t = lead[0] + 1; t < first_time; ++t) {
    for (int j = 0; j < started; ++j) {
      const int element = t - j;
      if (element <= lead[j]) continue;
      if (element == lead[j] + 1) StartArcTan239Chain(chains[j], term[lead[j]]);
      ArcTan239Step(chains[j], term[element], sum[element]);
      if (element == lead[j] + 2) {
        lead[j + 1] = NextLead(term, lead[j]);
        started = std::min(kChains, j + 2);
      }
    }
  }

  SweepArcTan239(ArcTan239Sweep{term, sum, first_time, last_time, chains}, unit);

  for (int t = last_time + 1; t < n + kChains; ++t) {
    for (int j = t - n; j < kChains; ++j) {
      const int element = t - j;
      ArcTan239Step(chains[j], term[element], sum[element]);
    }
  }

  state.LeadIndex = static_cast<std::int16_t>(lead[kChains]);
  state.Divisor += 4 * kChains;
}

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

void RunPhase3Fast(SeriesState& state, PhaseHooks& hooks, VectorUnit unit) {
  constexpr int kPhase = 3;
  RunFastPhaseLoop(
      state, hooks, kPhase, kChains, SweepFits,
      [unit](SeriesState& swept) { SweptCalls(swept, unit); }, OneCall);
}

}  // namespace zelmar
