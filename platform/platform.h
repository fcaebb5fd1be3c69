#pragma once

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"

namespace zelmar {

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
};

}  // namespace zelmar
