/*
 * Blanks, scrolls and measures the grid, keeping each row's non-blank count in step with its cells
 * so that blank rows are found without scanning columns.
 */
#include "platform/cell_grid.h"

namespace zelmar {

void CellGrid::Fill(Colour colour) {
  for (auto& line : cells_) line.fill(Cell{' ', colour});
  filled_.fill(0);
}

void CellGrid::ScrollUp(Colour colour) {
  // Top down, so each row is copied before it is overwritten.
  for (int r = 0; r + 1 < kScrollRows; ++r) {
    cells_[r] = cells_[r + 1];
    filled_[r] = filled_[r + 1];
  }
  cells_[kScrollRows - 1].fill(Cell{' ', colour});
  filled_[kScrollRows - 1] = 0;
}

int CellGrid::LastNonBlankRow() const {
  for (int row = kRows; row >= 1; --row) {
    if (filled_[row - 1] != 0) return row;
  }
  return 0;
}

int CellGrid::RowLength(int row) const {
  if (RowIsBlank(row)) return 0;
  // Only trailing spaces are cut: "A B" followed by blanks gives 3.
  int length = kColumns;
  while (length > 0 && cells_[row - 1][length - 1].ch == ' ') --length;
  return length;
}

std::string CellGrid::RowText(int row) const {
  std::string text;
  const int length = RowLength(row);
  for (int column = 1; column <= length; ++column) {
    text.push_back(static_cast<char>(at(row, column).ch));
  }
  return text;
}

}  // namespace zelmar
