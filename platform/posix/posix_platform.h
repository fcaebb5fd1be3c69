#pragma once

#include <memory>

#include "platform/platform.h"

namespace zelmar {

/// The outside world of a run on a POSIX system. Construction sets the run up: the signal
/// handlers, the terminal in key-reading mode with its reader (when standard input is a
/// terminal), and the screen drawn on the terminal or written as a transcript (when standard
/// output is not a terminal, or TERM is unset or dumb). Finish, or else the destructor, gives
/// everything back: the rest of the screen, the terminal's modes, colours, scrolling area,
/// auto-wrap and cursor.
class PosixPlatform {
 public:
  PosixPlatform();
  ~PosixPlatform();
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  Platform& platform();
  /// Ends the run: shows what is still to show and gives the terminal back. Returns `status`.
  int Finish(int status);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace zelmar
