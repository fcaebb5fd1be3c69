/*
 * Records a program's run by putting a thin wrapper round each of the fake keyboard, display and
 * file system, which passes calls on and notes what they did in the RecordedRun. The keyboard's
 * count of break checks serves as the clock: console bytes are tagged with it and file lengths are
 * stored by it. SnapshotAt has to come before Go, and the queries then read the vectors that the
 * run has filled.
 */
#include "tests/driver/recorded_run.h"

#include <string_view>

#include "driver/run.h"
#include "tests/support/platform_wrappers.h"
#include "tests/support/scripted_run.h"

namespace zelmar::testing {

/// The fake keyboard, with a look at the run at every break check.
class RecordedRun::Keys final : public KeyboardWrapper {
 public:
  Keys(RecordedRun& run, FakeKeyboard& keys) : KeyboardWrapper(keys), run_(run), keys_(keys) {}

  KeyRequests TakeRequests() override {
    const KeyRequests requests = KeyboardWrapper::TakeRequests();
    // Comes after the forwarded call, so that the count handed on already includes this check.
    run_.OnCheck(keys_.checks);
    return requests;
  }

 private:
  RecordedRun& run_;
  FakeKeyboard& keys_;
};

/// The fake display, turning what it is shown back into the console's bytes: every character
/// put, and CR LF wherever the cursor goes on to column 1 of the next row or the rows scroll,
/// which is what a line end does and nothing else in a run does.
class RecordedRun::Shown final : public DisplayWrapper {
 public:
  Shown(RecordedRun& run, FakeDisplay& display) : DisplayWrapper(display), run_(run) {}

  void Clear(Colour colour) override {
    DisplayWrapper::Clear(colour);
    row_ = 1;
  }
  void Put(int row, int column, unsigned char ch, Colour colour) override {
    DisplayWrapper::Put(row, column, ch, colour);
    Byte(static_cast<char>(ch));
    // A character put on another row brings no line end of its own; only the row is remembered for
    // the next cursor move.
    row_ = row;
  }
  void ScrollUp(Colour colour) override {
    DisplayWrapper::ScrollUp(colour);
    LineEnd();
    // With 24 here, a move to row 24, column 1 after the scroll is not taken for a second line
    // end.
    row_ = 24;
  }
  void MoveCursor(int row, int column) override {
    DisplayWrapper::MoveCursor(row, column);
    // From row 3 only a move to row 4, column 1 counts; row 5, or row 4 at column 2, adds no
    // bytes.
    if (column == 1 && row == row_ + 1) LineEnd();
    row_ = row;
  }

 private:
  void LineEnd() {
    Byte('\r');
    Byte('\n');
  }
  void Byte(char byte) {
    // Both vectors grow together, so byte i belongs to check entry i.
    run_.console_bytes_.push_back(byte);
    run_.console_byte_check_.push_back(run_.fakes.keyboard.checks);
  }

  RecordedRun& run_;
  int row_ = 1;
};

/// The fake file system, noting the display when the result file is created and the file's
/// length after every operation.
class RecordedRun::Files final : public FileSystemWrapper {
 public:
  Files(RecordedRun& run, FakeFileSystem& files)
      : FileSystemWrapper(files), run_(run), files_(files) {}

  int Create(std::string_view dos_path, std::unique_ptr<OutputFile>& file) override {
    // Copied before the call is passed on, and so kept even when the creation fails.
    run_.shown_at_open_ = run_.fakes.display;
    std::unique_ptr<OutputFile> inner;
    const int error = FileSystemWrapper::Create(dos_path, inner);
    Note();
    if (error == 0) file = std::make_unique<File>(*this, std::move(inner));
    return error;
  }

 private:
  class File final : public OutputFileWrapper {
   public:
    File(Files& files, std::unique_ptr<OutputFile> inner)
        : OutputFileWrapper(std::move(inner)), files_(files) {}
    int Write(std::string_view bytes) override {
      const int error = OutputFileWrapper::Write(bytes);
      // Noted whatever the error, so a failed write has its entry too.
      files_.Note();
      return error;
    }
    int Close() override {
      const int error = OutputFileWrapper::Close();
      files_.Note();
      return error;
    }

   private:
    Files& files_;
  };

  // Fills the vector up to the current operation number, so that the index is the operation.
  // Operations counted since the last note share the present length; if none was counted, the
  // earlier entry stands.
  void Note() {
    std::vector<long>& lengths = run_.file_length_after_operation_;
    const long length = static_cast<long>(run_.File().value_or("").size());
    while (static_cast<int>(lengths.size()) <= files_.operations) lengths.push_back(length);
  }

  RecordedRun& run_;
  FakeFileSystem& files_;
};

RecordedRun::RecordedRun(const ProgramConfig& config, std::int32_t DigitCount)
    : config_(config),
      keys_(std::make_unique<Keys>(*this, fakes.keyboard)),
      shown_(std::make_unique<Shown>(*this, fakes.display)),
      files_(std::make_unique<Files>(*this, fakes.files)),
      platform_(std::make_unique<Platform>(
          Platform{*shown_, *keys_, fakes.clock, *files_, fakes.printer, true, true})) {
  ScriptRun(fakes, std::to_string(DigitCount), DistinctReadings());
}

// Defined here, where Keys, Shown and Files are complete types, as their unique_ptr members
// require.
RecordedRun::~RecordedRun() = default;

int RecordedRun::Go() { return RunProgram(config_, *platform_); }

void RecordedRun::OnCheck(long check) {
  const std::optional<std::string> file = File();
  // The vector starts with an entry for check 0, so this one lands at the index of its check. -1
  // tells a missing file from an empty one.
  file_length_at_check_.push_back(file ? static_cast<long>(file->size()) : -1);
  if (check == snapshot_check_) snapshot_ = fakes.display;
}

bool RecordedRun::Completed() const {
  for (int row = 1; row <= 25; ++row) {
    if (fakes.display.Row(row) == "(Look in C:\\PI.TXT for full readout.)") return true;
  }
  return false;
}

std::optional<std::string> RecordedRun::File() const {
  const auto it = fakes.files.files.find(kResultPath);
  if (it == fakes.files.files.end()) return std::nullopt;
  return it->second;
}

long RecordedRun::FileLengthAtCheck(long check) const {
  // A check the run never reached throws std::out_of_range instead of giving a length.
  return file_length_at_check_.at(static_cast<std::size_t>(check));
}

long RecordedRun::FileLengthAfterOperation(int operation) const {
  return file_length_after_operation_.at(static_cast<std::size_t>(operation));
}

std::string RecordedRun::ConsoleBytesBetween(long from, long to) const {
  std::string bytes;
  for (std::size_t i = 0; i < console_bytes_.size(); ++i) {
    const long check = console_byte_check_[i];
    // A byte tagged n was written after check n and before the next one, so from 3 to 5 takes the
    // tags 3 and 4.
    if (check >= from && (to == 0 || check < to)) bytes.push_back(console_bytes_[i]);
  }
  return bytes;
}

}  // namespace zelmar::testing
