#pragma once

#include <string>
#include <vector>

namespace zelmar::bench {

/// What one run of a program cost.
struct ProcessCost {
  double wall_seconds = 0;
  double peak_resident_mib = 0;
  int exit_status = -1;
};

/// Runs `program` in `directory` with `input` piped into its standard input and its standard output
/// and error thrown away, and waits for it. With `cores` above 0 the program may run only on the
/// first `cores` of the cores this process may use.
ProcessCost RunProgram(const std::string& program, const std::string& directory,
                       const std::string& input, int cores = 0);

/// `processes` child processes that keep a core busy each, for at most `seconds`, after which they
/// end by themselves; ended at once when this object goes.
class BusyLoad {
 public:
  BusyLoad(int processes, double seconds);
  ~BusyLoad();
  BusyLoad(const BusyLoad&) = delete;
  BusyLoad& operator=(const BusyLoad&) = delete;

 private:
  std::vector<int> children_;
};

}  // namespace zelmar::bench
