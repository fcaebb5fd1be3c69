#pragma once

#include <string_view>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"

namespace zelmar {

/// Standard error, where the fatal-error report line is copied when standard output is not the
/// console, so that a failed run is seen even when its transcript is lost (a full disk).
class ReportCopy {
 public:
  virtual ~ReportCopy() = default;
  /// Writes `line` and a line end; allocates nothing, and a failure is ignored.
  virtual void WriteLine(std::string_view line) = 0;
};

/// The outside world of one run. Only programs/ builds the real one; tests build fakes.
struct Platform {
  Display& display;
  Keyboard& keyboard;
  Clock& clock;
  FileSystem& files;
  Printer& printer;
  /// Whether standard input and standard output are the console (a terminal): the closing prompt
  /// is shown only when both are.
  bool input_is_console = false;
  bool output_is_console = false;
  /// Receives the report line as well when standard output is not the console; may be null.
  ReportCopy* report_copy = nullptr;
};

}  // namespace zelmar
