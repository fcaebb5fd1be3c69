#include "tests/support/wait_seam.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "tests/support/shell_command.h"

namespace zelmar::testing {

namespace {
constexpr char kEnd = '\0';
}  // namespace

WaitSeam::WaitSeam(const std::string& folder) : path_(folder + "/.waits") {
  unlink(path_.c_str());
  // Anyone may write it, so that a run as an unprivileged user can.
  if (mkfifo(path_.c_str(), 0666) != 0 || chmod(path_.c_str(), 0666) != 0) return;
  read_fd_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  write_fd_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (read_fd_ < 0 || write_fd_ < 0) return;
  // The reader waits in its reads; writers are never held up, as the pipe is emptied at once.
  fcntl(read_fd_, F_SETFL, fcntl(read_fd_, F_GETFL) & ~O_NONBLOCK);
  reader_ = std::thread([this] { ReadLoop(); });
}

WaitSeam::~WaitSeam() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  if (write_fd_ >= 0) {
    while (write(write_fd_, &kEnd, 1) < 0 && errno == EINTR) {
    }
  }
  if (reader_.joinable()) reader_.join();
  if (read_fd_ >= 0) close(read_fd_);
  if (write_fd_ >= 0) close(write_fd_);
  unlink(path_.c_str());
}

void WaitSeam::ReadLoop() {
  char bytes[256];
  for (;;) {
    const ssize_t n = read(read_fd_, bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    const std::lock_guard lock(mutex_);
    if (n > 0) {
      for (ssize_t i = 0; i < n; ++i) {
        if (bytes[i] != kEnd) events_ += bytes[i];
      }
      changed_.notify_all();
    }
    if (stopping_ || n <= 0) return;
  }
}

std::string WaitSeam::Environment() { return "ZELMAR_TEST_WAIT_FD=" + std::to_string(kDescriptor); }

std::string WaitSeam::Command(const std::string& command) const {
  return Environment() + " " + command + " " + std::to_string(kDescriptor) + ">" +
         testing::ShellQuote(path_);
}

void WaitSeam::Clear() {
  const std::lock_guard lock(mutex_);
  events_.clear();
}

std::size_t WaitSeam::Mark() const {
  const std::lock_guard lock(mutex_);
  return events_.size();
}

std::size_t WaitSeam::Count(SeamEvent event) const {
  const std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count(events_.begin(), events_.end(), static_cast<char>(event)));
}

bool WaitSeam::CameAfter(SeamEvent event, std::size_t mark) const {
  const std::lock_guard lock(mutex_);
  return mark < events_.size() && events_.find(static_cast<char>(event), mark) != std::string::npos;
}

void WaitSeam::WaitForNews(std::size_t mark, std::chrono::milliseconds most) const {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, most, [&] { return events_.size() > mark; });
}

bool WaitSeam::WaitFor(SeamEvent event, std::size_t mark, int pid) const {
  const char byte = static_cast<char>(event);
  return WaitUntil(
      [&] { return mark < events_.size() && events_.find(byte, mark) != std::string::npos; }, pid);
}

bool WaitSeam::WaitForAfterTheLatest(SeamEvent event, SeamEvent after, int pid) const {
  return WaitUntil(
      [&] {
        const std::size_t latest = events_.rfind(static_cast<char>(after));
        return latest != std::string::npos &&
               events_.find(static_cast<char>(event), latest) != std::string::npos;
      },
      pid);
}

bool WaitSeam::WaitUntil(const std::function<bool()>& told, int pid) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  std::unique_lock lock(mutex_);
  while (!told()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (pid != 0 && !StillRuns(pid)) return told();
    // A look at the process now and then: its end writes no byte.
    changed_.wait_for(lock, std::chrono::milliseconds(50), told);
  }
  return true;
}

std::string WaitSeam::Events() const {
  const std::lock_guard lock(mutex_);
  return events_;
}

bool StillRuns(int pid) {
  if (kill(pid, 0) != 0) return false;
  // A zombie's wait status can be looked at without collecting it, where it is this process's own
  // child; a zombie of another parent still takes signals, so its end shows to that parent only.
  siginfo_t info{};
  const bool ended =
      waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
      info.si_pid == pid;
  return !ended;
}

}  // namespace zelmar::testing
