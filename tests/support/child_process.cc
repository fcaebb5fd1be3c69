/*
 * Runs a program through fork and exec with pipes on its standard streams, and gathers its output
 * and its end into a ChildOutcome. BecomeChild arranges the child's side before exec, while
 * RunChild closes its own copies of the child's ends and serves the pipes from one poll loop under
 * a deadline. The loop ends when both output streams have ended, after which the child is waited
 * for within the same deadline. A child that overruns it is killed and still reaped.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace zelmar::testing {

namespace {

// Setting the descriptor to -1 prevents a second close and also takes it out of the poll, which
// skips negative descriptors.
void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Runs in the forked child and leaves only through execvp or _exit, which skips the exit handlers
// and unflushed buffers copied from the parent.
[[noreturn]] void BecomeChild(const ChildLaunch& launch, int input_read, int output_write,
                              int errors_write) {
  if (launch.own_process_group) setpgid(0, 0);
  if (launch.input.empty()) {
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
  } else {
    dup2(input_read, STDIN_FILENO);
  }
  if (launch.output == ChildLaunch::Output::kDevFull) {
    const int full = open("/dev/full", O_WRONLY);
    dup2(full, STDOUT_FILENO);
  } else if (launch.output == ChildLaunch::Output::kDiscarded) {
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, STDOUT_FILENO);
    dup2(nowhere, STDERR_FILENO);
  } else {
    dup2(output_write, STDOUT_FILENO);
  }
  if (launch.output != ChildLaunch::Output::kDiscarded) dup2(errors_write, STDERR_FILENO);
  // Must follow the dup2 calls, which need these descriptors. If the child kept the writing end of
  // its own input pipe, it would never see the end of its input.
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  // An ignored signal stays ignored across exec, and RunChild ignores SIGPIPE before the fork.
  signal(SIGPIPE, SIG_DFL);
  if (chdir(launch.directory.c_str()) != 0) _exit(126);
  if (launch.address_space_limit != 0) {
    const auto limit = static_cast<rlim_t>(launch.address_space_limit);
    const rlimit address_space{limit, limit};
    if (setrlimit(RLIMIT_AS, &address_space) != 0) _exit(126);
  }
  for (const std::string& entry : launch.environment) {
    // Split at the first equals sign, so "A=b=c" gives A the value "b=c". A changed PATH already
    // counts for the execvp below.
    const auto equals = entry.find('=');
    if (equals == std::string::npos) {
      unsetenv(entry.c_str());
    } else {
      setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
  }
  std::vector<char*> argv;
  for (const std::string& arg : launch.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

}  // namespace

// For example, a child killed by signal 13 gives 141.
int ChildOutcome::ShellStatus() const {
  if (timed_out) return -1;
  return exited ? status : 128 + signal;
}

std::string ChildOutcome::Describe() const {
  if (timed_out) return "still running after the timeout";
  if (exited) return "exit status " + std::to_string(status);
  return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

ChildOutcome RunChild(const ChildLaunch& launch) {
  // Writing the input to a program that has already ended must not end this process.
  signal(SIGPIPE, SIG_IGN);
  int input[2], output[2], errors[2];
  if (pipe(input) != 0 || pipe(output) != 0 || pipe(errors) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) BecomeChild(launch, input[0], output[1], errors[1]);
  // Set on both sides, so that the group exists before a timeout could need it.
  if (launch.own_process_group) setpgid(pid, pid);
  // A negative number makes kill address the whole process group.
  const pid_t target = launch.own_process_group ? -pid : pid;
  // While this process held a writing end of the output pipes, reading them would never reach
  // their end.
  close(input[0]);
  close(output[1]);
  close(errors[1]);
  int to_child = input[1];
  int from_child = output[0];
  int errors_from_child = errors[0];
  if (launch.output != ChildLaunch::Output::kCaptured) CloseIfOpen(from_child);
  // A blocking write of a large input could wait for a child that is itself waiting for its output
  // to be read.
  fcntl(to_child, F_SETFL, O_NONBLOCK);

  ChildOutcome outcome;
  std::size_t written = 0;
  if (launch.input.empty()) CloseIfOpen(to_child);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(launch.timeout_ms);
  while (from_child >= 0 || errors_from_child >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      outcome.timed_out = true;
      kill(target, SIGKILL);
      break;
    }
    pollfd fds[3] = {
        {from_child, POLLIN, 0}, {errors_from_child, POLLIN, 0}, {to_child, POLLOUT, 0}};
    if (poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      // A hang-up sets revents too, so the read then returns 0 and the stream is closed.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        CloseIfOpen(i == 0 ? from_child : errors_from_child);
      } else {
        (i == 0 ? outcome.output : outcome.errors).append(buffer, static_cast<std::size_t>(n));
      }
    }
    if (to_child >= 0 && fds[2].revents != 0) {
      const ssize_t n =
          write(to_child, launch.input.data() + written, launch.input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A failed write, as when the child has closed its input, drops the rest of the input and is
      // not reported.
      if (n < 0 || written == launch.input.size()) CloseIfOpen(to_child);
    }
  }
  CloseIfOpen(to_child);
  CloseIfOpen(from_child);
  CloseIfOpen(errors_from_child);

  int status = 0;
  rusage usage{};
  if (!outcome.timed_out) {
    // The streams have ended; the process should follow within the rest of the time.
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        outcome.timed_out = true;
        kill(target, SIGKILL);
        break;
      }
      usleep(500);
    }
  }
  // SIGKILL has been sent, so this wait can block; it reaps the child and fills in the usage. The
  // outcome's status and signal keep their defaults, -1 and 0.
  if (outcome.timed_out) wait4(pid, &status, 0, &usage);
  outcome.peak_resident_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
  if (!outcome.timed_out && WIFEXITED(status)) {
    outcome.exited = true;
    outcome.status = WEXITSTATUS(status);
  } else if (!outcome.timed_out && WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  }
  return outcome;
}

int CoresOfThisProcess() {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  if (sched_getaffinity(0, sizeof mine, &mine) != 0) return 1;
  return CPU_COUNT(&mine);
}

}  // namespace zelmar::testing
