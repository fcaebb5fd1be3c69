#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/program_config.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"

namespace zelmar::testing {

/// One run of a program on the fakes, with `DigitCount` typed at the prompt and a key ready for
/// the closing prompt, that records what had happened by every break check: the cells shown, the
/// length of the result file, and every byte the console wrote (each character, and CR LF for
/// each line end, as the printer echo would receive them). So a trial that is broken off, paused
/// or faulted at one point can be held against an undisturbed run of the same program.
class RecordedRun {
 public:
  static constexpr const char* kResultPath = "c:\\pi.txt";

  RecordedRun(const ProgramConfig& config, std::int32_t DigitCount);
  RecordedRun(const RecordedRun&) = delete;
  RecordedRun& operator=(const RecordedRun&) = delete;
  ~RecordedRun();

  /// Keeps a copy of the display as it stands at break check `check`.
  void SnapshotAt(long check) { snapshot_check_ = check; }
  /// Runs the program; returns its exit status.
  int Go();

  /// Break checks made.
  long checks() const { return fakes.keyboard.checks; }
  /// Whether the run reached its last line, "(Look in C:\PI.TXT for full readout.)".
  bool Completed() const;
  /// The result file, if the run created it.
  std::optional<std::string> File() const;

  /// The display at the check that SnapshotAt named, if the run got there.
  const std::optional<FakeDisplay>& snapshot() const { return snapshot_; }
  /// The display when the result file was created, if it was.
  const std::optional<FakeDisplay>& shown_at_open() const { return shown_at_open_; }
  /// Length of the result file at break check `check` (1-based), or -1 while it does not exist.
  long FileLengthAtCheck(long check) const;
  /// Length of the result file after file operation `operation` (counted as the FakeFileSystem
  /// counts them); operation 0 is before the file was created.
  long FileLengthAfterOperation(int operation) const;
  /// The bytes the console wrote after break check `from` and before break check `to` (0 for
  /// "to the end").
  std::string ConsoleBytesBetween(long from, long to) const;

  FakePlatform fakes;

 private:
  class Keys;
  class Shown;
  class Files;
  void OnCheck(long check);

  const ProgramConfig& config_;
  std::unique_ptr<Keys> keys_;
  std::unique_ptr<Shown> shown_;
  std::unique_ptr<Files> files_;
  std::unique_ptr<Platform> platform_;

  long snapshot_check_ = 0;
  std::optional<FakeDisplay> snapshot_;
  std::optional<FakeDisplay> shown_at_open_;
  std::vector<long> file_length_at_check_{-1};
  std::vector<long> file_length_after_operation_{0};
  std::string console_bytes_;
  std::vector<long> console_byte_check_;  ///< the checks made before each byte of console_bytes_
};

}  // namespace zelmar::testing
