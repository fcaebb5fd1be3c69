#include "platform/posix/output_wait.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/test_seam.h"

namespace zelmar {

namespace {

// A FIFO gives no sign when its reader comes; the open is tried again this often meanwhile.
constexpr timespec kReaderLook{0, 50'000'000};

// A request can also come from another thread (the key reader sees the terminal hang up), with
// no signal to end the wait: a wait for room looks at the requests this often.
constexpr timespec kRequestLook{0, 100'000'000};

// After a pipe reports room, a write of at most PIPE_BUF bytes goes through without blocking.
constexpr std::size_t kAtomicWrite = PIPE_BUF;

bool IsFifo(const char* path) {
  struct stat status {};
  return stat(path, &status) == 0 && S_ISFIFO(status.st_mode);
}

bool IsBlocking(int fd) {
  const int status_flags = fcntl(fd, F_GETFL);
  return status_flags >= 0 && (status_flags & O_NONBLOCK) == 0;
}

}  // namespace

int OutputWait::Open(const char* path, int flags, mode_t mode) const {
  bool shown = false;
  for (;;) {
    const int fd = open(path, flags | O_NONBLOCK, mode);
    if (fd >= 0) return fd;
    if (errno == EINTR && !Ending()) continue;
    // ENXIO for a FIFO is a FIFO that nobody reads yet; for anything else, no device.
    if (errno != ENXIO || !IsFifo(path)) return -1;
    if (!shown && before_wait_) before_wait_();
    if (!shown) NoteForTrial(SeamEvent::kWaitForReader);
    shown = true;
    if (Select(-1, &kReaderLook) == Outcome::kEnding) {
      errno = EINTR;
      return -1;
    }
    if (during_wait_) during_wait_();
  }
}

int OutputWait::Write(int fd, std::string_view bytes) const {
  const bool blocking = IsBlocking(fd);
  while (!bytes.empty()) {
    // A descriptor that blocks (standard output is shared with others, so it stays as it is) is
    // written only as much as it has room for, so that the write itself never waits.
    if (blocking && !WaitForRoom(fd)) return EINTR;
    const std::size_t size = blocking ? std::min(bytes.size(), kAtomicWrite) : bytes.size();
    const ssize_t n = write(fd, bytes.data(), size);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      if (Ending()) return EINTR;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitForRoom(fd)) return EINTR;
      continue;
    }
    // A write of nothing with bytes left cannot make progress: the device is full.
    return n < 0 ? errno : ENOSPC;
  }
  return 0;
}

int OutputWait::WriteWhatFits(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return n < 0 && errno != EAGAIN && errno != EWOULDBLOCK ? errno : 0;
    }
  }
  return 0;
}

bool OutputWait::WaitForRoom(int fd) const {
  // pselect cannot watch a descriptor this high: the write waits as it will.
  if (fd >= FD_SETSIZE) return !Ending();
  constexpr timespec kNoWait{0, 0};
  switch (Select(fd, &kNoWait)) {
    case Outcome::kReady:
      return true;
    case Outcome::kEnding:
      return false;
    case Outcome::kTimedOut:
      break;
  }
  if (before_wait_) before_wait_();
  NoteWaitForRoom(fd);
  for (;;) {
    const Outcome outcome = Select(fd, &kRequestLook);
    if (outcome != Outcome::kTimedOut) return outcome == Outcome::kReady;
    if (during_wait_) during_wait_();
  }
}

OutputWait::Outcome OutputWait::Select(int fd, const timespec* timeout) const {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  const bool waits = timeout == nullptr || timeout->tv_sec != 0 || timeout->tv_nsec != 0;
  const bool has_grace = fd >= 0 && (grace_.tv_sec != 0 || grace_.tv_nsec != 0);
  // Once a request is pending, output with a grace still waits that long for room (a terminal
  // that has not yet taken the last screen); nothing else waits any more.
  const bool ending = waits && Ending();
  Outcome outcome = Outcome::kEnding;
  if (!ending || has_grace) {
    fd_set writable;
    FD_ZERO(&writable);
    if (fd >= 0) FD_SET(fd, &writable);
    const int ready = pselect(fd + 1, nullptr, fd >= 0 ? &writable : nullptr, nullptr,
                              ending ? &grace_ : timeout, &previous);
    // A fault of the wait itself counts as room: the write that follows meets it and reports it.
    if (ready > 0 || (ready < 0 && errno != EINTR)) {
      outcome = Outcome::kReady;
    } else if (ending) {
      outcome = Outcome::kEnding;
    } else if (ready == 0 || !Ending() || has_grace) {
      // Time to look again: the time is up, another signal came (a resize, a continue), or a
      // request came and the grace begins.
      outcome = Outcome::kTimedOut;
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return outcome;
}

}  // namespace zelmar
