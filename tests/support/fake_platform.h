#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cell_grid.h"
#include "platform/platform.h"
#include "tests/support/outside_world.h"

namespace zelmar::testing {

/// Keeps what a person would see: the 25x80 cells with their colours and the cursor, as the
/// screen model drew them, and counts the calls.
class FakeDisplay final : public Display {
 public:
  using Cell = CellGrid::Cell;

  void Clear(Colour colour) override;
  void Put(int row, int column, unsigned char ch, Colour colour) override;

  struct PutRecord {
    int row, column;
    unsigned char ch;
    Colour colour;
  };
  /// With `log_row` set, every Put into that row is recorded here in order.
  int log_row = 0;
  std::vector<PutRecord> put_log;
  void ScrollUp(Colour colour) override;
  void MoveCursor(int row, int column) override {
    cursor_row = row;
    cursor_column = column;
  }
  void Flush() override { ++flushes; }
  void BeforeKeyWait() override { ++key_waits; }

  const Cell& cell(int row, int column) const { return cells_.at(row, column); }
  const CellGrid& cells() const { return cells_; }
  /// The characters of a row, trailing blanks dropped; code 2 shows as '@'.
  std::string Row(int row) const;
  /// Rows 1 to 25 as text, one line each, trailing empty rows dropped.
  std::string Text() const;

  int cursor_row = 1, cursor_column = 1;
  int clears = 0, puts = 0, scrolls = 0, flushes = 0, key_waits = 0;

 private:
  CellGrid cells_;
};

/// A keyboard that replays a script: keys for the prompt and the closing prompt, and requests
/// raised at a chosen break check (counted from 1 over every call of TakeRequests).
class FakeKeyboard final : public Keyboard {
 public:
  explicit FakeKeyboard(bool interactive = true) : interactive_(interactive) {}

  /// Queues the bytes of `keys` as key presses (or input bytes when not interactive).
  void Type(std::string_view keys);
  /// Keys queued after this are pressed later: a Discard throws away only the keys before it.
  void Later();
  /// Queues a request that arrives while the program waits for a key.
  void RequestWhileWaiting(const KeyRequests& requests);
  /// Raises `requests` at break check number `check`.
  void RequestAt(long check, const KeyRequests& requests);

  KeyRequests TakeRequests() override;
  void WaitForPauseEnd() override { ++pause_waits; }
  Key ReadKey() override;
  bool IsInteractive() const override { return interactive_; }
  void Discard() override;
  int TakeOutputError() override { return std::exchange(output_error_at_end, 0); }

  /// A failed write of the screen that the end of the run finds.
  int output_error_at_end = 0;
  long checks = 0;      ///< break checks made so far
  int pause_waits = 0;  ///< WaitForPauseEnd calls
  int discards = 0;     ///< Discard calls
  int keys_read = 0;    ///< ReadKey calls that returned a key

 private:
  struct Event {
    bool is_barrier = false;
    bool is_request = false;
    unsigned char byte = 0;
    KeyRequests requests;
  };
  bool interactive_;
  std::deque<Event> events_;
  std::map<long, KeyRequests> scheduled_;
  KeyRequests pending_;
};

/// A clock that gives the scripted times one after another, then repeats the last.
class FakeClock final : public Clock {
 public:
  void Script(std::vector<TimeOfDay> times) { times_.assign(times.begin(), times.end()); }
  TimeOfDay Now() override;
  void Sleep(int milliseconds) override { slept_ms += milliseconds; }

  int readings = 0;
  int slept_ms = 0;

 private:
  std::deque<TimeOfDay> times_;
  TimeOfDay last_{12, 0, 0, 0};
};

/// Files in memory. Operations are counted from 1 in the order open, each write, sync, close (a
/// Close is a sync and a close); FailAt makes the chosen one fail with the chosen error number.
class FakeFileSystem final : public FileSystem {
 public:
  int Create(std::string_view dos_path, std::unique_ptr<OutputFile>& file) override;
  /// Counts one operation; its error number, or 0.
  int Step(const std::string& what);

  void FailAt(int operation, int error) {
    fail_at_ = operation;
    fail_error_ = error;
  }
  /// Whether the failure that FailAt set up has happened.
  bool failed() const { return failed_; }

  std::map<std::string, std::string, std::less<>> files;  ///< contents by path
  std::vector<std::string> log;  ///< "open c:\pi.txt", "write", "sync", "close"
  int operations = 0;
  /// Files created and not yet destroyed (closed by Close or, with what they hold, by their
  /// destructor).
  int open_files = 0;

 private:
  int fail_at_ = 0;
  int fail_error_ = 0;
  bool failed_ = false;
};

/// The printer stream in memory; FailAt makes its n-th write fail with an error number.
class FakePrinter final : public Printer {
 public:
  int Write(std::string_view bytes) override;
  void FailAt(int write, int error) {
    fail_at_ = write;
    fail_error_ = error;
  }

  std::string printed;
  int writes = 0;

 private:
  int fail_at_ = 0;
  int fail_error_ = 0;
};

/// Standard error's copy of the report lines.
class FakeReportCopy final : public ReportCopy {
 public:
  void WriteLine(std::string_view line) override {
    const OutsideWorld outside;
    lines.append(line);
    lines.push_back('\n');
  }
  std::string lines;
};

/// All fakes together, and the Platform over them.
struct FakePlatform {
  explicit FakePlatform(bool interactive = true, bool console = true)
      : keyboard(interactive),
        platform{display,
                 keyboard,
                 clock,
                 files,
                 printer,
                 /*input_is_console=*/console,
                 /*output_is_console=*/console,
                 &report_copy} {}

  FakeDisplay display;
  FakeKeyboard keyboard;
  FakeClock clock;
  FakeFileSystem files;
  FakePrinter printer;
  FakeReportCopy report_copy;
  Platform platform;
};

}  // namespace zelmar::testing
