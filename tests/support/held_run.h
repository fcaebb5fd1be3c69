#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

namespace zelmar::testing {

/// Whether the main thread of process `pid` sleeps on the keyboard's condition variable and is
/// not woken over some 50 ms: the program waits for a key (at a prompt, in a pause, at the
/// closing prompt), not computing, not writing and not in the closing prompt's short pause.
bool WaitsForAKey(int pid);

/// Whether the main thread of process `pid` sleeps in a wait for output (the reader of a FIFO,
/// room in a pipe): the wait of select and poll, which the program uses for nothing else while
/// its keyboard is a terminal.
bool WaitsForOutput(int pid);

/// How many read calls process `pid` has made so far, those that failed included; -1 when that is
/// not known.
long ReadCalls(int pid);

/// Types a key for process `pid` (`type` does it) and waits, taking nothing from any result file,
/// until `pid` has made more read calls than before: its keyboard's reader has taken the key. A
/// run held at its file then cannot end before the key reaches its next break check. False when
/// `pid` has gone first or after two minutes.
bool TypeAndWaitUntilRead(int pid, const std::function<void()>& type);

/// Whether process `pid` has gone, or is only a zombie that its parent has yet to collect, by
/// `deadline` (looked at every few milliseconds until then).
bool GoneBy(int pid, std::chrono::steady_clock::time_point deadline);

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

  /// Whether the program, process `pid`, can write no more into the pipe: the pipe holds all it
  /// can, or holds something while the program waits for output (a write that does not fit the
  /// page the pipe has begun waits for a page of its own, with the pipe not yet full). The program
  /// is then at the file stage and goes no further.
  bool Full(int pid) const;
  /// Takes what the pipe holds, so that the program can write on (nothing once Release or
  /// LetThrough has a thread of its own take it).
  void ReadSome();
  /// From now on takes everything the program writes, on a thread of its own.
  void Release();
  /// Lets the program write the first `bytes` bytes of its stream and no more: the pipe is filled
  /// ahead so that just that many fit, or, for more than it holds, emptied on a thread of its own
  /// until the rest fits. Fewer than `bytes`, it waits for room with its stream at that byte (or
  /// just before, when the write that reaches it is larger than the room). More, it waits within a
  /// room's worth of bytes before it: a page of the pipe that has been read in part, or that a
  /// write did not fit at its end, takes fewer bytes than its size. Release lets it go on. False
  /// when the pipe cannot be filled so.
  bool LetThrough(std::size_t bytes);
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
  /// Starts the thread that reads until `let_through_` bytes have been read.
  void StartReader();

  std::string path_;
  int fd_ = -1;
  std::string bytes_;
  /// How many bytes have been read, for other threads than the reader's.
  std::atomic<std::size_t> taken_{0};
  std::atomic<bool> stop_{false};
  /// How many bytes of the stream the reader thread takes in all.
  std::atomic<std::size_t> let_through_{static_cast<std::size_t>(-1)};
  std::thread reader_;
};

/// Waits until `held()` is true, taking what the result file holds whenever it is full so that
/// the run reaches its next break check; false when `pid` has gone first or after two minutes (a
/// guard against a hang, not a measure of the run).
bool HoldUntil(HeldResultFile& file, int pid, const std::function<bool()>& held);

}  // namespace zelmar::testing
