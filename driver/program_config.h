#pragma once

#include <cstdint>

#include "writers/write_result.h"

namespace zelmar {

/// What tells the programs apart; everything else they share.
struct ProgramConfig {
  /// The executable's name, in the usage text and the messages about the command line.
  const char* program_name;
  /// The program's name in the fatal-error report.
  const char* module_name;
  /// The largest size of one digit array in bytes.
  std::int64_t max_array_bytes;
  CountingWidth counting;
  /// The exit status after a fatal-error report.
  int fatal_exit_status;
  /// How often the keyboard is emptied after the closing prompt's key press.
  int closing_key_discards;
};

}  // namespace zelmar
