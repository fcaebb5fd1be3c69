/*
 * Runs commands for the tests under a deadline and gives them quoting, scratch directories and
 * file reading. RunShell hands its script to RunCommand, which spawns the command, drains its
 * output through a pipe, then reaps it and turns the wait status into one number. One deadline
 * covers both the reading and the reaping.
 */
#include "tests/e2e/shell_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zelmar::e2e {

namespace {

// Follows the shell's convention: exit code 3 gives 3, death by SIGKILL (9) gives 137.
int StatusOf(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  CommandResult result;
  int out[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child; the copy made as descriptor 1
  // does not inherit the flag.
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group numbered as the child's pid, which is what lets kill(-pid) reach its
  // descendants in that group too.
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent must drop its write end, or read would never see the end of the output.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    // A command that cannot be spawned leaves status at -1 with timed_out false.
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char bytes[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      kill(-pid, SIGKILL);
      break;
    }
    pollfd readable{out[0], POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline check, which alone decides when
    // to give up.
    if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = read(out[0], bytes, sizeof bytes);
    if (n > 0) {
      result.output.append(bytes, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(out[0]);
  int wait_status = 0;
  // The output may end before the command does; the deadline holds for both.
  while (waitpid(pid, &wait_status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timed_out = true;
      kill(-pid, SIGKILL);
      // This wait may block, since SIGKILL has just been sent; it also leaves no zombie.
      waitpid(pid, &wait_status, 0);
      break;
    }
    usleep(10'000);
  }
  result.status = StatusOf(wait_status);
  return result;
}

CommandResult RunShell(const std::string& script, std::chrono::milliseconds timeout) {
  return RunCommand({"sh", "-c", script}, timeout);
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  return quoted + "'";
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zelmar-e2e-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the pattern then holds the real path.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  // The runs as an unprivileged user must be able to enter it.
  chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Entries made read-only or owned by another user are removed by their owner's rights here.
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace zelmar::e2e
