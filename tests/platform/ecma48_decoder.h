#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"

namespace zelmar::testing {

/// A 25x80 terminal in memory that replays the control sequences the terminal renderer writes:
/// CUP, ED 2, SGR (0, 1, 22, 30-37, 39, 40-47, 49), DECSTBM, DECAWM, DECTCEM, LF, CR, BS and UTF-8
/// text. Anything else is recorded in `unknown`, so a test sees a sequence it did not expect.
class Ecma48Decoder {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  /// The colours a cell is written in: foreground and background in the text cell's colour order,
  /// -1 for the terminal's default.
  struct Pen {
    int foreground = -1;
    int background = -1;
    bool bold = false;
    bool operator==(const Pen&) const = default;
    bool DefaultColours() const { return foreground < 0 && background < 0; }
    /// The text cell's colour attribute it shows, the default colours read as white on black.
    int Attribute() const {
      return ((background < 0 ? 0 : background) << 4) | (foreground < 0 ? 7 : foreground) |
             (bold ? 0x08 : 0);
    }
  };

  struct Cell {
    std::string glyph = " ";
    Pen pen;
  };

  void Feed(std::string_view bytes);
  /// Fills every cell with `glyph` in default colours, as a screen of unrelated text.
  void FillWith(std::string_view glyph);

  const Cell& cell(int row, int column) const { return cells_[row - 1][column - 1]; }
  /// The glyphs of a row, trailing blanks dropped.
  std::string RowText(int row) const;

  int cursor_row = 1;
  int cursor_column = 1;
  int top_margin = 1;
  int bottom_margin = kRows;
  bool auto_wrap = true;
  bool cursor_visible = true;
  /// The colours in force.
  Pen pen;
  int scrolls = 0;
  std::vector<std::string> unknown;

 private:
  void Control(char byte);
  void Sequence(std::string_view parameters, char final_byte);
  void Graphic(std::string_view parameters);
  void Print(const std::string& glyph);
  void LineFeed();
  void BlankRow(int row);

  std::array<std::array<Cell, kColumns>, kRows> cells_;
  std::string pending_;  // an incomplete sequence or UTF-8 character from the last Feed
  bool wrap_pending_ = false;
};

}  // namespace zelmar::testing
