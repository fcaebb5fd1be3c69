#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace zelmar::testing {

/// How a command ended: its exit status (128 + the signal number that ended it, -1 after a
/// timeout) and what it wrote on standard output.
struct CommandResult {
  int status = -1;
  std::string output;
  bool timed_out = false;
};

/// Runs `argv` with standard input from /dev/null in a process group of its own, collecting its
/// standard output; after `timeout` the group is killed and the result says so.
CommandResult RunCommand(const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));

/// `sh -c script` through RunCommand.
CommandResult RunShell(const std::string& script,
                       std::chrono::milliseconds timeout = std::chrono::seconds(60));

/// `text` quoted for the shell.
std::string ShellQuote(const std::string& text);

}  // namespace zelmar::testing
