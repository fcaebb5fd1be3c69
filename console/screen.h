#pragma once

#include <string>
#include <string_view>

#include "platform/cell_grid.h"
#include "platform/display.h"
#include "platform/file_system.h"

namespace zelmar {

/// The 25x80 text console in memory: cells with their colours, the cursor, the current colour and
/// the printer echo. Every change is passed on to the Display; while the echo is on every character
/// and line end also goes to the Printer. Rows and columns count from 1.
class Screen {
 public:
  static constexpr int kRows = CellGrid::kRows;
  static constexpr int kColumns = CellGrid::kColumns;
  static constexpr int kScrollRows = CellGrid::kScrollRows;
  static constexpr Colour kWhite = CellGrid::kWhite;
  static constexpr Colour kBrightWhite = 15;
  using Cell = CellGrid::Cell;

  Screen(Display& display, Printer& printer);

  /// Every cell blank in the current colours; the cursor to row 1, column 1.
  void Clear();
  /// Row 1 to 25, column 1 to 80.
  void Locate(int row, int column);
  /// Sets the foreground colour; the background stays 0.
  void SetColour(Colour foreground);
  /// The console write of one character, with the wrap pending at column 81.
  void Put(unsigned char ch);
  /// A text item: its characters one after another; the line is not ended.
  void WriteText(std::string_view text);
  /// A number item, given as its item text, placed by the line-fit rule.
  void WriteNumberItem(std::string_view item_text);
  /// Column 1 of the next row; from row 24 or 25 to row 24 with rows 1 to 24 scrolled up.
  void EndLine();
  /// Takes back the last character written before the cursor: its cell becomes blank and the
  /// cursor stands there (the line editor's Backspace). Stops at row 1, column 1.
  void EraseBack();

  void ToggleEcho() { echo_ = !echo_; }
  bool echo() const { return echo_; }

  int row() const { return row_; }
  /// 1 to 81; 81 is a pending wrap, shown in column 80.
  int column() const { return column_; }
  Colour colour() const { return colour_; }
  const Cell& cell(int row, int column) const { return cells_.at(row, column); }
  /// The characters of one row, trailing blanks dropped.
  std::string RowText(int row) const { return cells_.RowText(row); }

  Display& display() { return display_; }

 private:
  void ScrollUp();
  void ShowCursor();
  void Echo(std::string_view bytes);

  Display& display_;
  Printer& printer_;
  CellGrid cells_;
  int row_ = 1;
  int column_ = 1;
  Colour colour_ = kWhite;
  bool echo_ = false;
};

}  // namespace zelmar
