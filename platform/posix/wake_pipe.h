#pragma once

#include <atomic>

namespace zelmar {

/// A pipe whose read end turns readable when a wait for input must wake up: a signal arrived, or
/// the run is ending. Both ends are non-blocking and closed on exec. Wake is async-signal-safe.
class WakePipe {
 public:
  /// Opens the pipe; false when the system refuses (the waits then wake only for input).
  bool Open();
  void Close();
  /// Makes the read end readable; a full pipe is readable already.
  void Wake() const;
  /// Empties the read end.
  void Drain() const;
  /// -1 when the pipe is not open.
  int read_fd() const { return read_fd_.load(); }

 private:
  std::atomic<int> read_fd_{-1};
  std::atomic<int> write_fd_{-1};
};

/// The process's one wake pipe, which the signal handlers reach.
WakePipe& ProcessWakePipe();

}  // namespace zelmar
