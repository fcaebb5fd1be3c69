#pragma once

#include <string>

namespace zelmar::bench {

/// What one run of a program cost.
struct ProcessCost {
  double wall_seconds = 0;
  double peak_resident_mib = 0;
  int exit_status = -1;
};

/// Runs `program` in `directory` with `input` piped into its standard input and its standard output
/// and error thrown away, and waits for it.
ProcessCost RunProgram(const std::string& program, const std::string& directory,
                       const std::string& input);

}  // namespace zelmar::bench
