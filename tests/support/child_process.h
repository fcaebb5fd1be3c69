#pragma once

#include <string>
#include <vector>

namespace zelmar::testing {

/// How a program is started: its arguments (the first looked up in PATH when it names no folder),
/// the bytes of its standard input (a pipe, closed once they are written; /dev/null when there
/// are none), where its standard output goes, its working folder and environment.
struct ChildLaunch {
  enum class Output {
    kCaptured,    ///< a pipe read to the end
    kClosedPipe,  ///< a pipe whose reading end is already closed, as in `program | true`
    kDevFull,     ///< /dev/full: every write fails for lack of room
    kDiscarded,   ///< /dev/null, standard error as well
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
  /// The child leads a process group of its own, and a timeout kills the whole group (a command
  /// that starts others, such as a shell or a terminal server).
  bool own_process_group = false;
};

/// How a started program ended, and what it wrote.
struct ChildOutcome {
  bool timed_out = false;
  bool exited = false;  ///< ended by exit; `status` holds its exit status
  int status = -1;
  int signal = 0;                ///< the signal that ended it, when it did not exit
  std::string output;            ///< standard output, when captured
  std::string errors;            ///< standard error
  double peak_resident_mib = 0;  ///< the most memory it held at once

  /// The exit status, or 128 + the number of the signal that ended it; -1 after a timeout.
  int ShellStatus() const;

  /// "exit status 0", "killed by signal 13", "still running after the timeout".
  std::string Describe() const;
};

/// Starts the program as `launch` says (with SIGPIPE at its default action, whatever this process
/// does with it), feeds its input, and waits for its end.
ChildOutcome RunChild(const ChildLaunch& launch);

/// How many cores this process, and so a child it starts, may run on.
int CoresOfThisProcess();

}  // namespace zelmar::testing
