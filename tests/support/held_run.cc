#include "tests/support/held_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

namespace zelmar::testing {

namespace {
constexpr int kSmallestPipe = 4096;

constexpr useconds_t kLookApartMicroseconds = 25000;

std::string TaskPath(int pid, const char* name) {
  return "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/" + name;
}

std::string ProcFile(int pid, const char* name) {
  std::ifstream in(TaskPath(pid, name));
  std::string text;
  std::getline(in, text);
  return text;
}

/// The line of the main thread's status that begins with `key`.
std::string ProcStatusLine(int pid, const std::string& key) {
  std::ifstream in(TaskPath(pid, "status"));
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(key)) return line;
  }
  return "";
}
}  // namespace

bool WaitsForAKey(int pid) {
  // Asleep on a futex, and not woken between three looks: a wait for a lock that the keyboard's
  // reader holds for a moment is over by then.
  std::string switches;
  for (int look = 0; look < 3; ++look) {
    if (look > 0) usleep(kLookApartMicroseconds);
    const std::string stat = ProcFile(pid, "stat");
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos || stat.substr(name_end + 2, 1) != "S") return false;
    if (ProcFile(pid, "wchan").find("futex") == std::string::npos) return false;
    const std::string now = ProcStatusLine(pid, "voluntary_ctxt_switches:");
    if (look > 0 && now != switches) return false;
    switches = now;
  }
  return true;
}

HeldResultFile::HeldResultFile(const std::string& path) : path_(path) {
  unlink(path.c_str());
  if (mkfifo(path.c_str(), 0666) != 0) return;
  // Opened without waiting for a writer; the program's open then finds its reader at once.
  fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ >= 0) fcntl(fd_, F_SETPIPE_SZ, kSmallestPipe);
}

HeldResultFile::~HeldResultFile() {
  stop_.store(true);
  if (reader_.joinable()) reader_.join();
  if (fd_ >= 0) close(fd_);
}

bool HeldResultFile::Full() const {
  int held = 0;
  const int capacity = fcntl(fd_, F_GETPIPE_SZ);
  return ioctl(fd_, FIONREAD, &held) == 0 && capacity > 0 && held >= capacity;
}

void HeldResultFile::ReadSome() {
  char chunk[kSmallestPipe];
  const ssize_t n = read(fd_, chunk, sizeof chunk);
  if (n > 0) bytes_.append(chunk, static_cast<std::size_t>(n));
}

void HeldResultFile::Release() {
  if (reader_.joinable()) return;
  reader_ = std::thread([this] {
    while (!stop_.load()) {
      pollfd readable{fd_, POLLIN, 0};
      if (poll(&readable, 1, 20) > 0) ReadSome();
    }
  });
}

const std::string& HeldResultFile::Finish() {
  stop_.store(true);
  if (reader_.joinable()) reader_.join();
  // What the program wrote before it went.
  for (int i = 0; i < 1000 && fd_ >= 0; ++i) {
    const std::size_t before = bytes_.size();
    ReadSome();
    if (bytes_.size() == before) break;
  }
  return bytes_;
}

bool HoldUntil(HeldResultFile& file, int pid, const std::function<bool()>& held) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!held()) {
    if (kill(pid, 0) != 0 || std::chrono::steady_clock::now() > deadline) return false;
    if (file.Full()) file.ReadSome();
    usleep(2000);
  }
  return true;
}

}  // namespace zelmar::testing
