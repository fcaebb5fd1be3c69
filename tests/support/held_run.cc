/*
 * Tells from /proc what a process is waiting for, and stalls it by leaving the pipe it writes into
 * unread. HeldResultFile owns the reading end of the FIFO; HoldUntil joins it with the probes,
 * draining the full pipe between looks until a condition holds. The collected bytes have one
 * reader at a time: the calling thread until StartReader, then the reader thread, and the caller
 * again once that thread is joined.
 */
#include "tests/support/held_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

namespace zelmar::testing {

namespace {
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

bool WaitsForOutput(int pid) {
  const std::string stat = ProcFile(pid, "stat");
  // The name in parentheses may itself hold spaces or a ')', so the last one is sought: in "42 (my
  // prog) S 1" it is at 11 and the state letter at 13.
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos || stat.substr(name_end + 2, 1) != "S") return false;
  const std::string wchan = ProcFile(pid, "wchan");
  return wchan.find("poll_schedule_timeout") != std::string::npos ||
         wchan.find("do_select") != std::string::npos;
}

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
    // A thread that woke and slept again looks the same in stat and wchan; only this count, which
    // grows with each voluntary switch, gives it away. The first look has nothing to compare with.
    const std::string now = ProcStatusLine(pid, "voluntary_ctxt_switches:");
    if (look > 0 && now != switches) return false;
    switches = now;
  }
  return true;
}

long ReadCalls(int pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string name; io >> name;) {
    long value = 0;
    io >> value;
    if (name == "syscr:") return value;
  }
  return -1;
}

bool TypeAndWaitUntilRead(int pid, const std::function<void()>& type) {
  const long reads_before = ReadCalls(pid);
  type();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (ReadCalls(pid) <= reads_before) {
    if (kill(pid, 0) != 0 || std::chrono::steady_clock::now() > deadline) return false;
    usleep(2000);
  }
  return true;
}

bool GoneBy(int pid, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const std::string stat = ProcFile(pid, "stat");
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos || stat.substr(name_end + 2, 1) == "Z") return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    usleep(5000);
  }
}

HeldResultFile::HeldResultFile(const std::string& path, bool without_reader) : path_(path) {
  unlink(path.c_str());
  // The umask cuts the mode given to mkfifo, hence the chmod. On the early return fd_ stays -1,
  // which the reading methods take as nothing to read.
  if (mkfifo(path.c_str(), 0666) != 0 || chmod(path.c_str(), 0666) != 0 || without_reader) return;
  // Opened without waiting for a writer; the program's open then finds its reader at once.
  fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ >= 0) fcntl(fd_, F_SETPIPE_SZ, static_cast<int>(kRoom));
}

HeldResultFile::~HeldResultFile() {
  stop_.store(true);
  if (reader_.joinable()) reader_.join();
  if (fd_ >= 0) close(fd_);
}

bool HeldResultFile::Full(int pid) const {
  if (fd_ < 0) return false;
  int held = 0;
  const int capacity = fcntl(fd_, F_GETPIPE_SZ);
  if (ioctl(fd_, FIONREAD, &held) != 0 || capacity <= 0 || held == 0) return false;
  return held >= capacity || WaitsForOutput(pid);
}

void HeldResultFile::ReadSome() {
  // Once the reader thread takes the bytes, it alone does.
  if (!reader_.joinable()) ReadAtMost(kRoom);
}

void HeldResultFile::ReadAtMost(std::size_t most) {
  if (fd_ < 0 || most == 0) return;
  char chunk[kRoom];
  const ssize_t n = read(fd_, chunk, std::min(most, sizeof chunk));
  // The descriptor does not block: an empty pipe gives an error here and a pipe without a writer
  // gives 0, and both leave the bytes as they were.
  if (n <= 0) return;
  bytes_.append(chunk, static_cast<std::size_t>(n));
  taken_.fetch_add(static_cast<std::size_t>(n));
}

void HeldResultFile::Release() {
  let_through_.store(static_cast<std::size_t>(-1));
  StartReader();
}

bool HeldResultFile::LetThrough(std::size_t bytes) {
  if (fd_ < 0 || reader_.joinable()) return false;
  const int capacity = fcntl(fd_, F_GETPIPE_SZ);
  if (capacity <= 0) return false;
  const auto room = static_cast<std::size_t>(capacity);
  if (bytes >= room) {
    // With a pipe of 4096 and `bytes` at 10000 the thread takes 5904, and the last 4096 then fill
    // the pipe.
    let_through_.store(bytes - room);
    StartReader();
    return true;
  }
  let_through_.store(0);
  // A writer of its own for a moment; what it writes stays in the pipe after it has gone.
  const int filler_fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (filler_fd < 0) return false;
  // With a pipe of 4096 and 1000 bytes to let through, 3096 go in ahead.
  const std::string filler(room - bytes, '.');
  const bool filled =
      write(filler_fd, filler.data(), filler.size()) == static_cast<ssize_t>(filler.size());
  close(filler_fd);
  return filled;
}

void HeldResultFile::StartReader() {
  if (reader_.joinable()) return;
  reader_ = std::thread([this] {
    while (!stop_.load()) {
      // Bytes that ReadSome took before the thread started count as well. The min keeps the
      // unsigned difference from wrapping when more has been read than is let through.
      const std::size_t left = let_through_.load() - std::min(let_through_.load(), bytes_.size());
      pollfd readable{fd_, POLLIN, 0};
      // Polling would return at once with bytes waiting in the pipe, so the thread sleeps instead.
      if (left == 0) {
        usleep(2000);
      } else if (poll(&readable, 1, 20) > 0) {
        ReadAtMost(left);
      }
    }
  });
}

void HeldResultFile::CloseReader() {
  stop_.store(true);
  if (reader_.joinable()) reader_.join();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

const std::string& HeldResultFile::Finish() {
  stop_.store(true);
  if (reader_.joinable()) reader_.join();
  // What the program wrote before it went.
  for (int i = 0; i < 1000 && fd_ >= 0; ++i) {
    // With the thread joined ReadSome reads again, up to kRoom bytes a round; the first round that
    // adds nothing ends the loop.
    const std::size_t before = bytes_.size();
    ReadSome();
    if (bytes_.size() == before) break;
  }
  return bytes_;
}

bool HoldUntil(HeldResultFile& file, int pid, const std::function<bool()>& held) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // The condition comes first in each round, so a run already at its place gets no more room.
  while (!held()) {
    if (kill(pid, 0) != 0 || std::chrono::steady_clock::now() > deadline) return false;
    if (file.Full(pid)) file.ReadSome();
    usleep(2000);
  }
  return true;
}

}  // namespace zelmar::testing
