#pragma once

#include <array>
#include <string>

#include "platform/display.h"

namespace zelmar {

/// The 25x80 text cells with their colours, and the rules of blanking and scrolling them: the one
/// grid that the console's screen model, each renderer's own copy of the screen (to draw it again
/// and know the lowest row that holds anything) and the test fakes keep. Rows and columns count
/// from 1.
class CellGrid {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  /// Rows 1 to kScrollRows scroll; row 25 never does.
  static constexpr int kScrollRows = 24;
  /// The console's ordinary colour: white on black.
  static constexpr Colour kWhite = 7;

  struct Cell {
    unsigned char ch = ' ';
    Colour colour = kWhite;
    bool operator==(const Cell&) const = default;
  };

  CellGrid() { Fill(kWhite); }

  const Cell& at(int row, int column) const { return cells_[row - 1][column - 1]; }
  /// Sets one cell; true when it changed. Inline: the screen model and its renderer set a cell
  /// for every character written.
  bool Set(int row, int column, Cell cell) {
    Cell& target = cells_[row - 1][column - 1];
    if (target == cell) return false;
    filled_[row - 1] += (cell.ch != ' ') - (target.ch != ' ');
    target = cell;
    return true;
  }
  /// Every cell blank in `colour`.
  void Fill(Colour colour);
  /// Rows 1 to 24 up by one; row 24 blank in `colour`.
  void ScrollUp(Colour colour);
  bool RowIsBlank(int row) const { return filled_[row - 1] == 0; }
  /// The lowest row with a non-blank character, 0 when there is none.
  int LastNonBlankRow() const;
  /// The number of columns up to and including the row's last non-blank one.
  int RowLength(int row) const;
  /// The row's characters up to and including its last non-blank one.
  std::string RowText(int row) const;

 private:
  std::array<std::array<Cell, kColumns>, kRows> cells_{};
  /// Non-blank cells per row.
  std::array<int, kRows> filled_{};
};

}  // namespace zelmar
