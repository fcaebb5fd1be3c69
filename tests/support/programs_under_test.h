#pragma once

// The three executables, as the tests of the real programs start them; the build gives their
// paths as ZELMAR_B_PATH, ZELMAR48_PATH and ZELMAR48_186_PATH.

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace zelmar::testing {

struct ProgramUnderTest {
  const char* name;
  const char* path;
  const char* module;  ///< as the fatal-error report names it
  int fatal_status;    ///< the exit status after a fatal-error report
};

inline constexpr ProgramUnderTest kZelmarB{"zelmar_b", ZELMAR_B_PATH, "ZELMAR_B", 1};
inline constexpr ProgramUnderTest kZelmar48{"zelmar48", ZELMAR48_PATH, "ZELMAR48", 1};
inline constexpr ProgramUnderTest kZelmar48For186{"zelmar48_186", ZELMAR48_186_PATH, "ZELMAR48",
                                                  255};
inline void PrintTo(const ProgramUnderTest& program, std::ostream* out) { *out << program.name; }

inline constexpr ProgramUnderTest kProgramsUnderTest[] = {kZelmarB, kZelmar48, kZelmar48For186};

/// The environment ("NAME=value") for runs of the programs that a test ends on purpose (a signal,
/// a hang-up, a limit): in the sanitizer builds their leak check at the exit is off there. It
/// stops every thread of the program and takes its time, which a run cut off from its terminal
/// should not spend (once it kept an orphan spinning); the runs that end normally keep it. Nothing
/// in the other builds.
inline std::vector<std::string> EndedOnPurposeEnvironment() {
#ifdef ZELMAR_SANITIZED_PROGRAMS
  const char* const options = std::getenv("ASAN_OPTIONS");
  const std::string before =
      options != nullptr && *options != '\0' ? options + std::string(":") : "";
  return {"ASAN_OPTIONS=" + before + "detect_leaks=0"};
#else
  return {};
#endif
}

}  // namespace zelmar::testing
