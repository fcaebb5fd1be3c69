#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace zelmar::testing {

/// Whether the main thread of process `pid` sleeps on the keyboard's condition variable and is
/// not woken over some 50 ms: the program waits for a key (at a prompt, in a pause, at the
/// closing prompt), not computing, not writing and not in the closing prompt's short pause.
bool WaitsForAKey(int pid);

/// A FIFO in place of a result file, read by the test: a run that reaches the file stage writes
/// until the pipe is full and then waits in the write, so it cannot finish before the test lets
/// it. The pipe is made as small as it can be, so that even a short file fills it.
class HeldResultFile {
 public:
  explicit HeldResultFile(const std::string& path);
  ~HeldResultFile();
  HeldResultFile(const HeldResultFile&) = delete;
  HeldResultFile& operator=(const HeldResultFile&) = delete;

  /// Whether the pipe holds all it can: the program is at the file stage and goes no further.
  bool Full() const;
  /// Takes what the pipe holds, so that the program can write on.
  void ReadSome();
  /// From now on takes everything the program writes, on a thread of its own.
  void Release();
  /// Ends the reading (after the program has gone) and gives every byte the program wrote.
  const std::string& Finish();

 private:
  std::string path_;
  int fd_ = -1;
  std::string bytes_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

/// Waits until `held()` is true, taking what the result file holds whenever it is full so that
/// the run reaches its next break check; false when `pid` has gone first or after two minutes (a
/// guard against a hang, not a measure of the run).
bool HoldUntil(HeldResultFile& file, int pid, const std::function<bool()>& held);

}  // namespace zelmar::testing
