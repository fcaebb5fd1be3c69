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

/// Whether process `pid` is gone or a zombie: its end, which signals no longer show.
bool Ended(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const std::size_t name_end = stat.rfind(')');
  return name_end == std::string::npos || stat.substr(name_end + 2, 1) == "Z";
}

}  // namespace

bool TypeAndWaitUntilRead(const WaitSeam& seam, int pid, const std::function<void()>& type) {
  const std::size_t mark = seam.Mark();
  type();
  return seam.WaitFor(SeamEvent::kKeysRead, mark, pid);
}

bool GoneBy(int pid, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (Ended(pid)) return true;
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

int HeldResultFile::Held() const {
  int held = 0;
  return fd_ >= 0 && ioctl(fd_, FIONREAD, &held) == 0 ? held : 0;
}

bool HeldResultFile::Full(const WaitSeam& seam) const {
  return fd_ >= 0 && seam.Count(SeamEvent::kWaitForRoom) > answered_.load() && Held() > 0;
}

void HeldResultFile::ReadSome(const WaitSeam* seam) {
  // Once the reader thread takes the bytes, it alone does. The program waits while the pipe is
  // read: no wait it tells of meanwhile is one that this read answers.
  if (reader_.joinable()) return;
  if (seam != nullptr) answered_.store(seam->Count(SeamEvent::kWaitForRoom));
  ReadAtMost(kRoom);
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

bool HeldResultFile::LetThrough(std::size_t bytes, const WaitSeam& seam) {
  if (fd_ < 0 || reader_.joinable()) return false;
  const int capacity = fcntl(fd_, F_GETPIPE_SZ);
  if (capacity <= 0) return false;
  const auto room = static_cast<std::size_t>(capacity);
  if (bytes >= room) {
    let_through_.store(bytes - room);
    StartReader(&seam);
    return true;
  }
  let_through_.store(0);
  // A writer of its own for a moment; what it writes stays in the pipe after it has gone.
  const int filler_fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (filler_fd < 0) return false;
  const std::string filler(room - bytes, '.');
  const bool filled =
      write(filler_fd, filler.data(), filler.size()) == static_cast<ssize_t>(filler.size());
  close(filler_fd);
  return filled;
}

bool HeldResultFile::HeldAtTheLetThrough(const WaitSeam& seam) const {
  if (!AllLetThroughTaken()) return false;
  // Pre-filled, the pipe is never read: the first wait for room is the hold.
  const bool told = seam.Count(SeamEvent::kWaitForRoom) > answered_.load();
  return told || (taken_.load() > 0 && Held() > 0);
}

void HeldResultFile::StartReader(const WaitSeam* seam) {
  lock_step_.store(seam != nullptr);
  if (reader_.joinable()) return;
  reader_ = std::thread([this, seam] {
    while (!stop_.load()) {
      const std::size_t left = let_through_.load() - std::min(let_through_.load(), bytes_.size());
      pollfd readable{fd_, POLLIN, 0};
      if (!lock_step_.load()) {
        // Everything, as it comes; each look ends at once when there is something to read.
        if (poll(&readable, 1, 20) > 0 && left > 0) ReadAtMost(left);
        continue;
      }
      // In step with the program: the pipe is read only while the program waits for room, so that
      // each wait it tells of is answered by one read, until all that is let through is taken.
      const std::size_t mark = seam->Mark();
      if (left == 0 || seam->Count(SeamEvent::kWaitForRoom) <= answered_.load() || Held() == 0) {
        seam->WaitForNews(mark, std::chrono::milliseconds(20));
        continue;
      }
      answered_.store(seam->Count(SeamEvent::kWaitForRoom));
      ReadAtMost(left);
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

namespace {

/// Waits until `held()`, reading `file` (when not null) whenever the program waits for room in it.
bool WaitUntilHeld(HeldResultFile* file, const WaitSeam& seam, int pid,
                   const std::function<bool()>& held) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    const std::size_t mark = seam.Mark();
    if (held()) return true;
    if (!StillRuns(pid) || std::chrono::steady_clock::now() > deadline) return false;
    if (file != nullptr && file->Full(seam)) {
      file->ReadSome(&seam);
      continue;
    }
    // A look again at what `held` watches (the screen shows without a word from the seam).
    seam.WaitForNews(mark, std::chrono::milliseconds(20));
  }
}

}  // namespace

bool HoldUntil(HeldResultFile& file, const WaitSeam& seam, int pid,
               const std::function<bool()>& held) {
  return WaitUntilHeld(&file, seam, pid, held);
}

bool HoldStillUntil(const WaitSeam& seam, int pid, const std::function<bool()>& held) {
  return WaitUntilHeld(nullptr, seam, pid, held);
}

}  // namespace zelmar::testing
