#pragma once

#include <cstdint>

#include "engine/fast/exact_division.h"
#include "engine/series_constants.h"

namespace zelmar {

/// The element steps of the fast forms: the same arithmetic as the plain ArcTan5Pass and
/// ArcTan239Pass, in the same order within an element, with the divisions by multiplication and
/// without the guards, for states whose ranges have been proven beforehand.

/// 25 divides the base.
inline constexpr std::int32_t kBaseOverFiveSquared = kBase / kFiveSquared;

/// One half-pass of ArcTan5Pass as a chain of remainders along the elements.
struct ArcTan5Chain {
  ExactDivisor k;
  bool subtract;       ///< first half-pass of a call: quotients are taken off SumArray
  std::int32_t r = 0;  ///< remainder of the division of the term by 25
  std::int32_t u = 0;  ///< remainder of the division of the new term by k
};

/// Divides the term element by 25 in place, then takes the new element divided by k into the sum.
inline void ArcTan5Step(ArcTan5Chain& chain, std::int16_t& term, std::int32_t& sum) {
  // 25 divides 10000, so (r * 10000 + element) / 25 is r * 400 + element / 25, and the remainder
  // is that of the element alone: the term's remainder chain is no chain at all.
  const std::int32_t x = chain.r * kBaseOverFiveSquared + term / kFiveSquared;
  chain.r = term % kFiveSquared;
  term = static_cast<std::int16_t>(x);
  const std::int32_t yq = chain.u * kBase + x;
  const std::int32_t q = chain.k.Quotient(yq);
  chain.u = yq - q * chain.k.value();
  // -q or q without a branch: the mask is all ones when subtracting.
  const std::int32_t mask = -static_cast<std::int32_t>(chain.subtract);
  sum += (q ^ mask) - mask;
}

/// One call of ArcTan239Pass as four chains of remainders along the elements.
struct ArcTan239Chain {
  ExactDivisor k;
  ExactDivisor k2;     ///< k + 2
  std::int32_t a = 0;  ///< first term remainder
  std::int32_t b = 0;  ///< first quotient remainder
  std::int32_t c = 0;  ///< second term remainder
  std::int32_t d = 0;  ///< second quotient remainder
};

/// Divides the term element by 57121 twice, adding the first quotient by k and subtracting the
/// second by k2, and stores the twice-divided element.
inline void ArcTan239Step(ArcTan239Chain& chain, std::int16_t& term, std::int32_t& sum) {
  std::int32_t y = chain.a * kBase + term;
  const std::int32_t x1 = y / k239Squared;
  chain.a = y - k239Squared * x1;
  y = chain.b * kBase + x1;
  const std::int32_t q = chain.k.Quotient(y);
  chain.b = y - q * chain.k.value();
  y = chain.c * kBase + x1;
  const std::int32_t x2 = y / k239Squared;
  chain.c = y - k239Squared * x2;
  y = chain.d * kBase + x2;
  const std::int32_t q2 = chain.k2.Quotient(y);
  chain.d = y - q2 * chain.k2.value();
  sum = sum + q - q2;
  term = static_cast<std::int16_t>(x2);
}

}  // namespace zelmar
