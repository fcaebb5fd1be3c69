#pragma once

namespace zelmar::testing {

#if defined(__SANITIZE_ADDRESS__)
#define ZELMAR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELMAR_ADDRESS_SANITIZER 1
#endif
#endif

/// A request for ZELMAR_B that keeps it computing for a second or two, long enough for keys and
/// signals to reach each phase: the largest one in an optimised build, a smaller one where the
/// address sanitizer makes every step many times slower.
#ifdef ZELMAR_ADDRESS_SANITIZER
inline constexpr const char* kLongRun = "40000";
#else
inline constexpr const char* kLongRun = "131051";
#endif

}  // namespace zelmar::testing
