#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace zelmar::e2e {

struct CommandResult {
  /// The exit status, or 128 + the signal number that ended the command.
  int status = -1;
  /// What it wrote on standard output.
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

/// A directory of its own under the system's temporary directory, removed with what it holds.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace zelmar::e2e
