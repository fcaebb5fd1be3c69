/*
 * Looks at TERM only when output is a terminal, and tests it for null before reading it.
 */
#include "platform/terminal/output_mode.h"

#include <string_view>

namespace zelmar {

OutputMode ChooseOutputMode(bool output_is_terminal, const char* term) {
  if (!output_is_terminal) return OutputMode::kTranscript;
  if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb") {
    return OutputMode::kDumbTerminal;
  }
  return OutputMode::kTerminal;
}

}  // namespace zelmar
