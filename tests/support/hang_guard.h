#pragma once

#include <chrono>

namespace zelmar::testing {

/// How long a trial waits at the most for what a run of a program under test is to show or do (a
/// screen, a line of output, its end): a guard against a hang, not a measure of the run. The
/// sanitizers' programs are many times slower: a long run of theirs takes some 7 s on two idle
/// cores (131051 places), and on two cores busy with the rest of the test run it outlasted 20 s.
#ifdef ZELMAR_SANITIZED_PROGRAMS
inline constexpr std::chrono::milliseconds kHangGuard{120000};
#else
inline constexpr std::chrono::milliseconds kHangGuard{20000};
#endif

}  // namespace zelmar::testing
