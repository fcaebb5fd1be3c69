/*
 * Runs a program, or a script through sh, as a child with a time limit, and quotes text for such
 * scripts.
 */
#include "tests/support/shell_command.h"

#include "tests/support/child_process.h"

namespace zelmar::testing {

CommandResult RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  testing::ChildLaunch launch;
  launch.argv = argv;
  launch.timeout_ms = static_cast<int>(timeout.count());
  // A shell's own children share its group, so a kill of the group reaches them too.
  launch.own_process_group = true;
  const testing::ChildOutcome outcome = testing::RunChild(launch);
  return {outcome.ShellStatus(), outcome.output, outcome.timed_out};
}

CommandResult RunShell(const std::string& script, std::chrono::milliseconds timeout) {
  return RunCommand({"sh", "-c", script}, timeout);
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so they close, an escaped quote follows and
      // they open again: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  return quoted + "'";
}

}  // namespace zelmar::testing
