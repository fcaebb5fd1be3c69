#pragma once

#include <cstdint>

#include "engine/fast/exact_division.h"
#include "engine/series_constants.h"

namespace zelmar {

/// The element steps of the fast forms, for states whose ranges have been proven beforehand.
///
/// Whole-number division composes: floor(floor(T / a) / b) = floor(T / (a * b)) for the term T
/// read as one whole number of elements, and a long division from the front gives the elements
/// of that floor one by one. So instead of dividing the term once per half-pass and then dividing
/// the new term by the series denominator, a chain takes every quotient of its calls straight
/// from the term it started from, and the term's new elements from one division of it. The
/// plain form's truncations all happen at the same last element, so every element of SumArray
/// and TermArray comes out as the plain form makes it.

/// Calls of ArcTan5Pass taken by one chain, and their half-passes.
inline constexpr int kArcTan5CallsPerChain = 2;
inline constexpr int kArcTan5HalfPassesPerChain = 2 * kArcTan5CallsPerChain;
/// The term after the chain's half-passes: T / 25^4.
inline constexpr std::int64_t kArcTan5ChainTermDivisor = 390625;

/// The divisor of half-pass g of a chain whose first half-pass has the series denominator k:
/// the term divided by 25 g + 1 times, then by k + 2g.
constexpr std::int64_t ArcTan5ComposedDivisor(std::int64_t k, int g) {
  std::int64_t power = kFiveSquared;
  for (int i = 0; i < g; ++i) power *= kFiveSquared;
  return power * (k + 2 * g);
}

/// Two calls of ArcTan5Pass, from the term T that the chain before left: half-pass g takes
/// T / (25^(g+1) * (k + 2g)) off SumArray (g even) or onto it (g odd); the new term is T / 25^4.
struct ArcTan5Chain {
  WideExactDivisor divisor[kArcTan5HalfPassesPerChain];
  /// ReciprocalAbove of each divisor, for the vector sweeps: found once for all the stretches of
  /// times that the chain is taken through.
  double reciprocal[kArcTan5HalfPassesPerChain] = {};
  std::int64_t term_remainder = 0;                          ///< of T / 25^4
  std::int64_t remainder[kArcTan5HalfPassesPerChain] = {};  ///< of T / divisor[g]
};

inline ArcTan5Chain ArcTan5ChainFrom(std::int32_t k) {
  ArcTan5Chain chain;
  for (int g = 0; g < kArcTan5HalfPassesPerChain; ++g) {
    chain.divisor[g] = WideExactDivisor(ArcTan5ComposedDivisor(k, g));
    chain.reciprocal[g] = ReciprocalAbove(chain.divisor[g].value());
  }
  return chain;
}

/// One long-division step: the quotient of remainder * 10000 + element, the remainder kept.
template <class Divisor>
inline std::int64_t LongDivisionStep(std::int64_t& remainder, std::int64_t element,
                                     const Divisor& divisor) {
  const std::int64_t y = remainder * kBase + element;
  const std::int64_t q = divisor.Quotient(y);
  remainder = y - q * divisor.value();
  return q;
}

/// The same step by a constant divisor, which the compiler divides by multiplication.
template <std::int64_t kDivisor>
inline std::int64_t LongDivisionStepBy(std::int64_t& remainder, std::int64_t element) {
  const std::int64_t y = remainder * kBase + element;
  const std::int64_t q = y / kDivisor;
  remainder = y - q * kDivisor;
  return q;
}

/// One element of the chain's two calls in which only half-passes `first_taken` on take their
/// quotients into the sum: all four quotients from the element as the chain before left it, and
/// the element divided by 25^4 in its place.
inline void ArcTan5StepFrom(int first_taken, ArcTan5Chain& chain, std::int16_t& term,
                            std::int32_t& sum) {
  const std::int64_t element = term;
  std::int64_t change = 0;
  for (int g = 0; g < kArcTan5HalfPassesPerChain; ++g) {
    const std::int64_t q = LongDivisionStep(chain.remainder[g], element, chain.divisor[g]);
    if (g >= first_taken) change += g % 2 == 0 ? -q : q;
  }
  term = static_cast<std::int16_t>(
      LongDivisionStepBy<kArcTan5ChainTermDivisor>(chain.term_remainder, element));
  sum = static_cast<std::int32_t>(sum + change);
}

/// One element of the chain's two calls, every half-pass taking its quotient.
inline void ArcTan5Step(ArcTan5Chain& chain, std::int16_t& term, std::int32_t& sum) {
  ArcTan5StepFrom(0, chain, term, sum);
}

inline constexpr std::int64_t k239Fourth = std::int64_t{k239Squared} * k239Squared;

/// One call of ArcTan239Pass, from the term T that the call before left: the first quotient is
/// T / (57121 k), the new term T / 57121^2, the second quotient the new term / (k + 2).
struct ArcTan239Chain {
  WideExactDivisor first;  ///< 57121 k
  ExactDivisor second;     ///< k + 2
  /// ReciprocalAbove of both, for the vector sweeps.
  double first_reciprocal = 0;
  double second_reciprocal = 0;
  std::int64_t a = 0;  ///< remainder of T / 57121^2
  std::int64_t b = 0;  ///< remainder of T / (57121 k)
  std::int32_t d = 0;  ///< remainder of the new term / (k + 2)
};

inline ArcTan239Chain ArcTan239ChainFrom(std::int32_t k) {
  ArcTan239Chain chain{WideExactDivisor(std::int64_t{k239Squared} * k), ExactDivisor(k + 2)};
  chain.first_reciprocal = ReciprocalAbove(chain.first.value());
  chain.second_reciprocal = ReciprocalAbove(chain.second.value());
  return chain;
}

/// The call's first live element, below 57121 and so giving the quotient 0 in both divisions of
/// the term, is taken whole as both remainders; the call starts after it and leaves it as it is.
inline void StartArcTan239Chain(ArcTan239Chain& chain, std::int16_t first_live_element) {
  chain.a = first_live_element;
  chain.b = first_live_element;
}

/// One element of the call: adds the first quotient, subtracts the second, stores the
/// twice-divided element.
inline void ArcTan239Step(ArcTan239Chain& chain, std::int16_t& term, std::int32_t& sum) {
  const std::int64_t element = term;
  const std::int64_t q = LongDivisionStep(chain.b, element, chain.first);
  const std::int64_t x2 = LongDivisionStepBy<k239Fourth>(chain.a, element);
  const std::int32_t y = chain.d * kBase + static_cast<std::int32_t>(x2);
  const std::int32_t q2 = chain.second.Quotient(y);
  chain.d = y - q2 * chain.second.value();
  sum = static_cast<std::int32_t>(sum + q - q2);
  term = static_cast<std::int16_t>(x2);
}

}  // namespace zelmar
