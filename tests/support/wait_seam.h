#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/posix/test_seam.h"

namespace zelmar::testing {

using ::zelmar::SeamEvent;

/// The trial's end of the programs' test seam: a FIFO in the trial's folder that a program started
/// through Command gets as its descriptor kDescriptor, read on a thread of its own, every byte kept
/// in the order it came. A trial learns from it that the run waits for a key, in a pause, for room
/// or for a reader, and that it has read the keys typed, instead of guessing from the clock or the
/// kernel. The program's next wait ends only by what the trial does (a key, a signal, room), so a
/// byte seen says where the run stands until then.
class WaitSeam {
 public:
  static constexpr int kDescriptor = 9;

  explicit WaitSeam(const std::string& folder);
  ~WaitSeam();
  WaitSeam(const WaitSeam&) = delete;
  WaitSeam& operator=(const WaitSeam&) = delete;

  /// `command`, a simple command for a shell (bash or dash), made to hand the seam to the program
  /// it starts: the variable that names the descriptor set, and the descriptor opened on the FIFO.
  std::string Command(const std::string& command) const;
  /// The FIFO's path and the environment entry, for a program started without a shell.
  const std::string& path() const { return path_; }
  static std::string Environment();

  /// Forgets every byte so far, for a new run in the same folder once the last has ended.
  void Clear();
  /// How many bytes have come so far: a mark to wait from.
  std::size_t Mark() const;
  /// How many of them were `event`.
  std::size_t Count(SeamEvent event) const;
  /// Whether `event` came after `mark`.
  bool CameAfter(SeamEvent event, std::size_t mark) const;
  /// Waits until something comes after `mark`, but no longer than `most` (a look again, not a
  /// measure: callers wait for a condition that also shows elsewhere, such as on the screen).
  void WaitForNews(std::size_t mark, std::chrono::milliseconds most) const;
  /// Waits until `event` comes after `mark`; false when process `pid` (when not 0) has gone first
  /// or after two minutes (a guard against a hang, not a measure of the run).
  bool WaitFor(SeamEvent event, std::size_t mark, int pid = 0) const;
  /// Waits until `event` comes after the latest `after` (the closing prompt's wait for a key, after
  /// it emptied the keyboard, whether a key or a signal broke the run); false as WaitFor.
  bool WaitForAfterTheLatest(SeamEvent event, SeamEvent after, int pid = 0) const;
  /// The wait of the closing prompt for a key, its short pause over (a key would be thrown away
  /// until then).
  bool WaitForTheClosingPrompt(int pid = 0) const {
    return WaitForAfterTheLatest(SeamEvent::kWaitForKey, SeamEvent::kKeyboardEmptied, pid);
  }
  /// Every byte so far, for failure messages.
  std::string Events() const;

 private:
  void ReadLoop();
  /// Waits, the lock held but while waiting, until `told()`; false as WaitFor.
  bool WaitUntil(const std::function<bool()>& told, int pid) const;

  std::string path_;
  int read_fd_ = -1;
  /// A writer of the trial's own: the FIFO never reads as ended while programs come and go, and a
  /// byte of it wakes the reader for the end.
  int write_fd_ = -1;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::string events_;
  bool stopping_ = false;
  std::thread reader_;
};

/// Whether process `pid` still runs (as a zombie that its parent has yet to collect, it does not).
bool StillRuns(int pid);

}  // namespace zelmar::testing
