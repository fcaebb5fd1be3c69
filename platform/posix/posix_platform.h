#pragma once

#include <memory>
#include <string_view>

#include "platform/platform.h"

namespace zelmar {

/// The outside world of a run on a POSIX system. Construction sets the run up: the signal
/// handlers, the terminal in key-reading mode with its reader (when standard input is a
/// terminal), and the screen drawn on the terminal or written as a transcript (when standard
/// output is not a terminal, or TERM is unset or dumb). Finish, or else the destructor, gives
/// everything back: the rest of the screen, the terminal's modes, colours, scrolling area,
/// auto-wrap and cursor. With `reply_given` (the reply came from the command line) and standard
/// output a pipe, the terminal is left alone: another program of the pipeline may own it.
class PosixPlatform {
 public:
  explicit PosixPlatform(bool reply_given = false);
  ~PosixPlatform();
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  Platform& platform();
  /// Ends the run: shows what is still to show and gives the terminal back. Returns `status`, or
  /// that of a request to end that came meanwhile. Allocates nothing: the screen's output has had
  /// its room since the start.
  int Finish(int status);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

/// The fatal-error report line of a run that could not be set up, or whose platform failed on
/// the way out, with no screen to show it on: on standard output, and on standard error as well
/// when standard output is not a terminal. Allocates nothing.
void ReportStartFailure(std::string_view line);

}  // namespace zelmar
