#pragma once

#include <cstdint>

namespace zelmar {

/// The numbers that the plain and the fast forms of the phases share.

/// Each element of SumArray and TermArray holds four decimal places.
inline constexpr std::int32_t kBase = 10000;
/// The arctan(1/5) series divides its term by 5^2 per term.
inline constexpr std::int32_t kFiveSquared = 25;
/// The arctan(1/239) series divides its term by 239^2 per term. It lies above the 16-bit range:
/// every operation with it is done in 32 bits.
inline constexpr std::int32_t k239Squared = 57121;

}  // namespace zelmar
