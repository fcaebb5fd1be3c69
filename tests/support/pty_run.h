#pragma once

#include <string>
#include <vector>

#include "tests/support/wait_seam.h"

namespace zelmar::testing {

/// A program on an 80x25 pseudo-terminal of its own, with every byte it writes kept as it came.
class PtyRun {
 public:
  /// Starts `program` in `directory` with `environment` ("NAME=value") added; with
  /// `ignore_hangup` it starts with SIGHUP ignored, as under nohup; with `seam`, the program tells
  /// it where it waits.
  PtyRun(const std::string& program, const std::string& directory,
         const std::vector<std::string>& environment, bool ignore_hangup = false,
         const WaitSeam* seam = nullptr);
  ~PtyRun();
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  /// Types `keys` on the terminal.
  void Type(const std::string& keys);
  /// Reads until the output holds `text` after what was seen before; false after 20 s or at the
  /// terminal's end.
  bool ReadUntil(const std::string& text);
  /// The same for any one of the characters of `any_of`.
  bool ReadUntilAnyOf(const std::string& any_of);
  /// Closes the terminal's master side: the program's terminal hangs up.
  void HangUp();
  /// Reads to the end of the output and waits for the program; its exit status, 128 + the signal
  /// number, or -1 when it has not ended within 20 s.
  int Finish();

  /// Takes what the program has written so far, without waiting.
  void ReadAvailable() { ReadSome(0); }
  int pid() const { return pid_; }

  /// Every byte written so far.
  const std::string& output() const { return output_; }

 private:
  bool ReadSome(int timeout_ms);

  int pid_ = -1;
  int master_ = -1;
  std::string output_;
  std::size_t seen_ = 0;
};

}  // namespace zelmar::testing
