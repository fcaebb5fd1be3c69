#pragma once

#include <sys/types.h>
#include <time.h>

#include <functional>
#include <string_view>

#include "platform/terminal/request_flags.h"

namespace zelmar {

/// Output that may have to wait for someone else: for the reader of a FIFO to come, or for room
/// in a pipe or FIFO whose reader does not empty it. Waiting is fine, but before it begins
/// `before_wait` runs (the screen is shown as it stands), and it ends when a break or a request
/// to end the run is pending in `flags`: the operation then fails with EINTR and leaves the
/// request to the next break check; output with a `grace` (the screen) still waits that long for
/// room once a request is pending, so that a terminal that is merely slow takes the rest. The
/// signals are held off from the look at the flags until the wait lets them in (pselect), so that
/// none slips in between; they reach the thread that waits, since the key reader blocks them all.
/// A request that another thread records (the key reader sees the terminal hang up) is seen at
/// the next look, a tenth of a second later at most.
class OutputWait {
 public:
  /// `during_wait` runs at each look while the wait goes on (a few times a second, and when a
  /// signal comes): the screen is taken back there if the terminal was handed back meanwhile.
  explicit OutputWait(const RequestFlags& flags = ProcessRequestFlags(),
                      std::function<void()> before_wait = {}, int grace_milliseconds = 0,
                      std::function<void()> during_wait = {})
      : flags_(&flags),
        before_wait_(std::move(before_wait)),
        during_wait_(std::move(during_wait)),
        grace_{grace_milliseconds / 1000, (grace_milliseconds % 1000) * 1'000'000L} {}

  /// open(2) for output with O_NONBLOCK added, which the descriptor keeps; a FIFO that has no
  /// reader yet is waited for. The descriptor, or -1 with errno set.
  int Open(const char* path, int flags, mode_t mode) const;
  /// Writes all of `bytes` to `fd`, blocking or not: a short write is continued, and a full pipe
  /// is waited for. 0 or the error number.
  int Write(int fd, std::string_view bytes) const;
  /// Writes what the non-blocking `fd` takes without waiting and drops the rest: for a file
  /// closed on the way out of a run. 0 or the error number of a failure.
  static int WriteWhatFits(int fd, std::string_view bytes);

 private:
  enum class Outcome { kReady, kTimedOut, kEnding };

  bool Ending() const { return flags_->BreakOrTerminatePending(); }
  /// Waits until `fd` takes output; false when a request ended the wait.
  bool WaitForRoom(int fd) const;
  /// Waits until `fd` (none when negative) is writable or `timeout` has passed, with the signals
  /// let in only during the wait. A wait that would begin while a request is pending gives
  /// kEnding, after the grace for `fd` to take output.
  Outcome Select(int fd, const timespec* timeout) const;

  const RequestFlags* flags_;
  std::function<void()> before_wait_;
  std::function<void()> during_wait_;
  timespec grace_;
};

}  // namespace zelmar
