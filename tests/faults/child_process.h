#pragma once

#include <string>
#include <vector>

namespace zelmar::testing {

/// How a program is started: its arguments, the bytes of its standard input (a pipe, closed once
/// they are written), where its standard output goes, its working folder and environment.
struct ChildLaunch {
  enum class Output {
    kCaptured,    ///< a pipe read to the end
    kClosedPipe,  ///< a pipe whose reading end is already closed, as in `program | true`
    kDevFull,     ///< /dev/full: every write fails for lack of room
  };
  std::vector<std::string> argv;
  std::string input;
  Output output = Output::kCaptured;
  std::string directory = ".";
  /// "NAME=value" entries put into the environment; "NAME" alone removes the variable.
  std::vector<std::string> environment;
  /// The child is killed after this long, and the outcome says so.
  int timeout_ms = 20000;
  /// When not 0, the most address space the child may take, in bytes.
  long address_space_limit = 0;
};

/// How a started program ended, and what it wrote.
struct ChildOutcome {
  bool timed_out = false;
  bool exited = false;  ///< ended by exit; `status` holds its exit status
  int status = -1;
  int signal = 0;      ///< the signal that ended it, when it did not exit
  std::string output;  ///< standard output, when captured
  std::string errors;  ///< standard error

  /// "exit status 0", "killed by signal 13", "still running after the timeout".
  std::string Describe() const;
};

/// Starts the program as `launch` says (with SIGPIPE at its default action, whatever this process
/// does with it), feeds its input, and waits for its end.
ChildOutcome RunChild(const ChildLaunch& launch);

}  // namespace zelmar::testing
