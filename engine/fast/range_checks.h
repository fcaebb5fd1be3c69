#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/series_constants.h"
#include "engine/series_state.h"

namespace zelmar {

/// The ranges that the fast forms check once, before a phase, in place of the plain form's
/// guard on every operation.

/// The largest ElementCount whose arrays (ElementCount + 2 elements) can be indexed in 16 bits
/// with TailIndex + 2 still inside 16 bits.
inline constexpr int kLargestFastElementCount = 32765;
/// The largest divisor k for which a dividend below k * 10000 stays within 32 bits.
inline constexpr std::int64_t kLargestExactDivisor = INT32_MAX / kBase;
/// A quotient by k of a dividend below k * 10000.
inline constexpr std::int64_t kLargestQuotient = kBase - 1;

/// Both arrays run from 0 to n + 1, every index usable.
inline bool ArraysSpanElements(const SeriesState& state, int n) {
  return n >= 2 && n <= kLargestFastElementCount && state.SumArray.upper_bound() == n + 1 &&
         state.TermArray.upper_bound() == n + 1 && state.SumArray.Holds(n + 1) &&
         state.TermArray.Holds(n + 1);
}

/// Term elements first..last all in 0..9999.
inline bool TermElementsInRange(const std::int16_t* term, int first, int last) {
  return std::all_of(term + first, term + last + 1,
                     [](std::int16_t e) { return e >= 0 && e < kBase; });
}

/// Sum elements first..last can each move by `drift` either way without leaving 32 bits.
inline bool SumElementsWithin(const std::int32_t* sum, int first, int last, std::int64_t drift) {
  return std::all_of(sum + first, sum + last + 1, [drift](std::int32_t e) {
    return std::llabs(std::int64_t{e}) + drift <= INT32_MAX;
  });
}

}  // namespace zelmar
