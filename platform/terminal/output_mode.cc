#include "platform/terminal/output_mode.h"

#include <string_view>

#include "platform/cell_grid.h"

namespace zelmar {

OutputMode ChooseOutputMode(bool output_is_terminal, const char* term) {
  if (!output_is_terminal) return OutputMode::kTranscript;
  if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb") {
    return OutputMode::kDumbTerminal;
  }
  return OutputMode::kTerminal;
}

bool ColoursWanted(const char* no_color) { return no_color == nullptr || *no_color == '\0'; }

bool WindowHoldsConsole(int rows, int columns) {
  if (rows <= 0 || columns <= 0) return true;
  return rows >= CellGrid::kScrollRows && columns >= CellGrid::kColumns;
}

}  // namespace zelmar
