#pragma once

namespace zelmar::testing {

#if defined(__SANITIZE_ADDRESS__)
#define ZELMAR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELMAR_ADDRESS_SANITIZER 1
#endif
#endif

/// A long request for ZELMAR_B: the largest one in an optimised build, a smaller one where the
/// address sanitizer makes every step many times slower. Its run is long in output (a digit block
/// that fills the pipes and FIFOs the tests hold it with), not necessarily in time: the tests hold
/// it at the stage they aim at and never count on how long it computes.
#ifdef ZELMAR_ADDRESS_SANITIZER
inline constexpr const char* kLongRun = "40000";
#else
inline constexpr const char* kLongRun = "131051";
#endif

}  // namespace zelmar::testing
