/*
 * Runs a program as a child process on a pseudo-terminal and plays the person at it. The
 * constructor forks and starts the program; ReadSome alone moves bytes from the master side into
 * `output_`, and the ReadUntil calls search there from `seen_` on. Finish drains the terminal and
 * collects the child, after which `pid_` is -1 and the destructor has nothing left to kill.
 */
#include "tests/support/pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "tests/support/hang_guard.h"

namespace zelmar::testing {

PtyRun::PtyRun(const std::string& program, const std::string& directory,
               const std::vector<std::string>& environment, bool ignore_hangup,
               const WaitSeam* seam) {
  // Lives to the end of the constructor because putenv keeps the pointer and copies nothing: the
  // string must still stand when the child reaches execl.
  const std::string seam_variable = WaitSeam::Environment();
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    if (ignore_hangup) signal(SIGHUP, SIG_IGN);
    for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
    if (seam != nullptr) {
      const int fd = open(seam->path().c_str(), O_WRONLY);
      if (fd < 0 || dup2(fd, WaitSeam::kDescriptor) < 0) _exit(126);
      putenv(const_cast<char*>(seam_variable.c_str()));
    }
    if (chdir(directory.c_str()) != 0) _exit(126);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
}

PtyRun::~PtyRun() {
  // Zero means the child still runs; one that has ended is collected by this very call.
  if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

void PtyRun::Type(const std::string& keys) {
  if (write(master_, keys.data(), keys.size()) < 0) std::abort();
}

// True means that more may come, even when the time ran out with nothing read; false means that
// the terminal has ended.
bool PtyRun::ReadSome(int timeout_ms) {
  if (master_ < 0) return false;  // hung up: nothing more to read
  pollfd readable{master_, POLLIN, 0};
  if (poll(&readable, 1, timeout_ms) <= 0) return true;
  char bytes[4096];
  const ssize_t n = read(master_, bytes, sizeof bytes);
  if (n <= 0) return false;  // the program has gone and the terminal with it
  output_.append(bytes, static_cast<std::size_t>(n));
  return true;
}

bool PtyRun::ReadUntil(const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  for (;;) {
    // Searching from `seen_` over the whole output also finds a text split between two reads. With
    // "x? y?" and "?", `seen_` goes to 2, then to 5.
    if (const std::size_t at = output_.find(text, seen_); at != std::string::npos) {
      seen_ = at + text.size();
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline || !ReadSome(100)) return false;
  }
}

bool PtyRun::ReadUntilAnyOf(const std::string& any_of) {
  const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  for (;;) {
    if (const std::size_t at = output_.find_first_of(any_of, seen_); at != std::string::npos) {
      seen_ = at + 1;
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline || !ReadSome(100)) return false;
  }
}

void PtyRun::HangUp() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

int PtyRun::Finish() {
  const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  const auto ended = [this](int& status) {
    int wait_status = 0;
    if (waitpid(pid_, &wait_status, WNOHANG) != pid_) return false;
    pid_ = -1;
    // A program killed by signal 9 gives 137.
    status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    return true;
  };
  int status = -1;
  // Read while the terminal lasts; then wait for the process, whose end closed it.
  while (std::chrono::steady_clock::now() < deadline && ReadSome(50)) {
    if (ended(status)) {
      // The program's last bytes can still be in the terminal after its end.
      while (ReadSome(10) && std::chrono::steady_clock::now() < deadline) {
      }
      return status;
    }
  }
  while (std::chrono::steady_clock::now() < deadline) {
    if (ended(status)) return status;
    usleep(5000);
  }
  return -1;
}

}  // namespace zelmar::testing
