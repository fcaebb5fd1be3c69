/*
 * In-memory fakes of the display, keyboard, clock, files and printer: they play back scripted
 * input and failures and record what the program did with them. Counters go up before a script is
 * consulted, so a failure or request is tied to the number of the call. An OutsideWorld in scope
 * sets the test's own bookkeeping apart from the program's work.
 */
#include "tests/support/fake_platform.h"

#include <algorithm>
#include <stdexcept>

#include "tests/support/outside_world.h"

namespace zelmar::testing {

void FakeDisplay::Clear(Colour colour) {
  ++clears;
  cells_.Fill(colour);
}

void FakeDisplay::Put(int row, int column, unsigned char ch, Colour colour) {
  ++puts;
  // Logged before the range check, so a put with a bad column in this row is on record even though
  // it throws.
  if (row == log_row) {
    const OutsideWorld outside;
    put_log.push_back(PutRecord{row, column, ch, colour});
  }
  if (row < 1 || row > CellGrid::kRows || column < 1 || column > CellGrid::kColumns) {
    throw std::out_of_range("Put outside the screen: row " + std::to_string(row) + ", column " +
                            std::to_string(column));
  }
  cells_.Set(row, column, Cell{ch, colour});
}

void FakeDisplay::ScrollUp(Colour colour) {
  ++scrolls;
  cells_.ScrollUp(colour);
}

std::string FakeDisplay::Row(int row) const {
  std::string text = cells_.RowText(row);
  // The done mark, code 2, becomes a printable character for the expected texts.
  std::replace(text.begin(), text.end(), '\x02', '@');
  return text;
}

std::string FakeDisplay::Text() const {
  std::string text;
  for (int r = 1; r <= cells_.LastNonBlankRow(); ++r) text += Row(r) + "\n";
  return text;
}

void FakeKeyboard::Type(std::string_view keys) {
  for (char ch : keys) events_.push_back(Event{false, false, static_cast<unsigned char>(ch), {}});
}

// Adds a barrier: ReadKey passes over it, but Discard stops there, so keys typed after it survive.
void FakeKeyboard::Later() { events_.push_back(Event{true, false, 0, {}}); }

void FakeKeyboard::RequestWhileWaiting(const KeyRequests& requests) {
  events_.push_back(Event{false, true, 0, requests});
}

void FakeKeyboard::RequestAt(long check, const KeyRequests& requests) {
  scheduled_[check] = requests;
}

KeyRequests FakeKeyboard::TakeRequests() {
  ++checks;
  KeyRequests r = pending_;
  pending_ = {};
  // A request scheduled for this check is merged with the pending one: flags are combined, toggles
  // added, and a non-zero status or error replaces the earlier. It is then erased and fires once.
  if (auto it = scheduled_.find(checks); it != scheduled_.end()) {
    r.break_requested |= it->second.break_requested;
    r.pause |= it->second.pause;
    r.echo_toggles += it->second.echo_toggles;
    if (it->second.terminate_status != 0) r.terminate_status = it->second.terminate_status;
    if (it->second.output_error != 0) r.output_error = it->second.output_error;
    scheduled_.erase(it);
  }
  return r;
}

Key FakeKeyboard::ReadKey() {
  while (!events_.empty() && events_.front().is_barrier) events_.pop_front();
  if (events_.empty()) {
    // A script that runs dry behaves as an input that has ended: a test never blocks.
    return Key{Key::Kind::kEndOfInput, 0};
  }
  Event e = events_.front();
  events_.pop_front();
  if (e.is_request) {
    // The key only announces the request; its content waits for the next TakeRequests.
    pending_ = e.requests;
    return Key{Key::Kind::kRequest, 0};
  }
  ++keys_read;
  return Key{Key::Kind::kByte, e.byte};
}

// After Type("ab"), Later() and Type("c"), this removes a, b and the barrier and leaves c. A
// request also stops it and stays queued.
void FakeKeyboard::Discard() {
  ++discards;
  while (!events_.empty() && !events_.front().is_barrier && !events_.front().is_request) {
    events_.pop_front();
  }
  if (!events_.empty() && events_.front().is_barrier) events_.pop_front();
}

TimeOfDay FakeClock::Now() {
  ++readings;
  // Once the scripted times are used up, the last one repeats.
  if (!times_.empty()) {
    last_ = times_.front();
    times_.pop_front();
  }
  return last_;
}

namespace {

class FakeFile final : public OutputFile {
 public:
  FakeFile(FakeFileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {
    ++fs_.open_files;
  }
  ~FakeFile() override { --fs_.open_files; }

  int Write(std::string_view bytes) override {
    if (const int e = Step("write"); e != 0) return e;
    const OutsideWorld outside;
    fs_.files[path_].append(bytes);
    return 0;
  }
  int Close() override {
    // A failed sync returns at once, so no "close" step is counted or logged. The open-file count
    // falls only in the destructor.
    if (const int e = Step("sync"); e != 0) return e;
    return Step("close");
  }

 private:
  int Step(const std::string& what) { return fs_.Step(what); }
  FakeFileSystem& fs_;
  std::string path_;
};

}  // namespace

// Steps are numbered across all files: for one file created, written once and closed they are
// open, write, sync and close, so failing the third fails the sync. The failing step is logged
// too.
int FakeFileSystem::Step(const std::string& what) {
  ++operations;
  const OutsideWorld outside;
  log.push_back(what);
  if (operations == fail_at_) {
    failed_ = true;
    return fail_error_;
  }
  return 0;
}

int FakeFileSystem::Create(std::string_view dos_path, std::unique_ptr<OutputFile>& file) {
  {
    const OutsideWorld outside;
    // A failed open returns before the entry is touched, so earlier contents under that path
    // remain.
    if (const int e = Step("open " + std::string(dos_path)); e != 0) return e;
    files[std::string(dos_path)].clear();
  }
  // The open file is the program's own: its memory is the program's.
  file = std::make_unique<FakeFile>(*this, std::string(dos_path));
  return 0;
}

int FakePrinter::Write(std::string_view bytes) {
  ++writes;
  if (writes == fail_at_) return fail_error_;
  const OutsideWorld outside;
  printed.append(bytes);
  return 0;
}

}  // namespace zelmar::testing
