#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/wait_seam.h"

namespace zelmar::testing {

/// Types a key for process `pid` (`type` does it) and waits, taking nothing from any result file,
/// until the run tells `seam` that its keyboard's reader has taken it. A run held at its file then
/// cannot end before the key reaches its next break check. False when `pid` has gone first or
/// after two minutes.
bool TypeAndWaitUntilRead(const WaitSeam& seam, int pid, const std::function<void()>& type);

/// Whether process `pid` has ended by itself (gone, or only a zombie that its parent has yet to
/// collect) by `deadline`, a guard against a hang: looked at every few milliseconds until then.
bool GoneBy(int pid, std::chrono::steady_clock::time_point deadline);

/// Whether the run has told `seam`, after `mark`, that it waits for a key (at a prompt, in a pause
/// or at the closing prompt); it then waits until the trial acts.
inline bool WaitsForAKey(const WaitSeam& seam, std::size_t mark = 0) {
  return seam.CameAfter(SeamEvent::kWaitForKey, mark) ||
         seam.CameAfter(SeamEvent::kWaitInPause, mark);
}

/// A FIFO in place of a result file (or of standard output or the printer), read by the test: a
/// run that reaches the file stage writes until the pipe is full and then waits in the write, so
/// it cannot finish before the test lets it. The pipe is made as small as it can be, so that even
/// a short file fills it. Made `without_reader`, nobody has it open for reading, and a run waits
/// in the open. Anyone may write it, so that a run as an unprivileged user can.
class HeldResultFile {
 public:
  /// How many bytes the pipe holds: a page, the least a pipe can be made.
  static constexpr std::size_t kRoom = 4096;

  explicit HeldResultFile(const std::string& path, bool without_reader = false);
  ~HeldResultFile();
  HeldResultFile(const HeldResultFile&) = delete;
  HeldResultFile& operator=(const HeldResultFile&) = delete;

  /// Whether the program can write no more into the pipe: it has told `seam` that it waits for room
  /// since the test last took what the pipe holds for it, and the pipe holds something. The program
  /// is then at the file stage and goes no further.
  bool Full(const WaitSeam& seam) const;
  /// Takes what the pipe holds, so that the program can write on (nothing once Release or
  /// LetThrough has a thread of its own take it); with `seam`, the waits for room it has told of so
  /// far are answered.
  void ReadSome(const WaitSeam* seam = nullptr);
  /// From now on takes everything the program writes, on a thread of its own.
  void Release();
  /// Lets the program write the first `bytes` bytes of its stream and no more: the pipe is filled
  /// ahead so that just that many fit, or, for more than it holds, read on a thread of its own each
  /// time the program tells `seam` that it waits for room, until the rest fits. Fewer than `bytes`,
  /// it waits for room with its stream at that byte (or just before, when the write that reaches it
  /// is larger than the room). More, it waits within a room's worth of bytes before it: a page of
  /// the pipe that has been read in part, or that a write did not fit at its end, takes fewer bytes
  /// than its size. Release lets it go on. False when the pipe cannot be filled so.
  bool LetThrough(std::size_t bytes, const WaitSeam& seam);
  /// Whether the program waits for room with all that LetThrough lets through taken: it told
  /// `seam` so after the last read, or that read left part of the pipe's page, which keeps the
  /// program waiting.
  bool HeldAtTheLetThrough(const WaitSeam& seam) const;
  /// Whether everything that LetThrough lets through beyond the pipe's room has been read: from
  /// then on nothing is read, and a wait for room is the program's last until Release.
  bool AllLetThroughTaken() const { return taken_.load() >= let_through_.load(); }
  /// How many bytes of the program's stream have been read so far.
  std::size_t Taken() const { return taken_.load(); }
  /// The reader goes away, with what it had not read: the program's next write finds the pipe
  /// broken (EPIPE).
  void CloseReader();
  /// Ends the reading (after the program has gone) and gives every byte the program wrote.
  const std::string& Finish();

 private:
  /// Reads what the pipe holds, but no more than `most` bytes.
  void ReadAtMost(std::size_t most);
  /// How many bytes the pipe holds now.
  int Held() const;
  /// Starts the thread that reads until `let_through_` bytes have been read: whatever comes, or,
  /// with `seam`, only when the program waits for room.
  void StartReader(const WaitSeam* seam = nullptr);

  std::string path_;
  int fd_ = -1;
  std::string bytes_;
  /// How many bytes have been read, for other threads than the reader's.
  std::atomic<std::size_t> taken_{0};
  std::atomic<bool> stop_{false};
  /// How many bytes of the stream the reader thread takes in all.
  std::atomic<std::size_t> let_through_{static_cast<std::size_t>(-1)};
  /// How many waits for room the program had told of when the pipe was last read.
  std::atomic<std::size_t> answered_{0};
  /// Whether the reader thread reads only when the program waits for room (LetThrough).
  std::atomic<bool> lock_step_{false};
  std::thread reader_;
};

/// Waits until `held()` is true, taking what the result file holds whenever the program waits for
/// room in it, so that the run reaches its next break check; false when `pid` has gone first or
/// after two minutes (a guard against a hang, not a measure of the run).
bool HoldUntil(HeldResultFile& file, const WaitSeam& seam, int pid,
               const std::function<bool()>& held);

/// Waits until `held()` is true, taking nothing from the result file: a run held in its writing
/// stays there, so that what the trial does meanwhile (a stop, `bg`) meets it where it is and not
/// at the end of its file; false as HoldUntil.
bool HoldStillUntil(const WaitSeam& seam, int pid, const std::function<bool()>& held);

}  // namespace zelmar::testing
