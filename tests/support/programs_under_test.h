#pragma once

// The three executables, as the tests of the real programs start them; the build gives their
// paths as ZELMAR_B_PATH, ZELMAR48_PATH and ZELMAR48_186_PATH.

#include <ostream>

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

}  // namespace zelmar::testing
