#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"

namespace zelmar::testing {

/// A terminal in memory, 25x80 unless told otherwise, that replays the control sequences the
/// terminal renderer writes: CUP, ED 2, SGR (0, 1, 22, 30-37, 39, 40-47, 49), DECSTBM, DECAWM,
/// DECTCEM, LF, CR, BS and UTF-8 text. Anything else is recorded in `unknown`, so a test sees a
/// sequence it did not expect. The renderer tests and the captures of a real terminal's screen
/// (tests/support/tmux_session) both read their cells and colours through it.
class Ecma48Decoder {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  explicit Ecma48Decoder(int rows = kRows, int columns = kColumns);

  /// The colours a cell is written in: foreground and background in the text cell's colour order
  /// (0 to 7, and 8 to 15 for the bright colours), -1 for the terminal's default.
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

  const Cell& cell(int row, int column) const {
    return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  /// The glyphs of a row, trailing blanks dropped.
  std::string RowText(int row) const;

  int cursor_row = 1;
  int cursor_column = 1;
  int top_margin = 1;
  int bottom_margin;
  bool auto_wrap = true;
  bool cursor_visible = true;
  /// The colours in force.
  Pen pen;
  int scrolls = 0;
  std::vector<std::string> unknown;
  /// Whether SGR 90-97 and 100-107 (bright colours) and 38;5;n and 48;5;n (n below 16) are taken
  /// as colours, as a real terminal's screen captures write them, rather than recorded as unknown.
  bool bright_colours = false;

 private:
  void Control(char byte);
  void Sequence(std::string_view parameters, char final_byte);
  void Graphic(std::string_view parameters);
  void Print(const std::string& glyph);
  void LineFeed();
  void BlankRow(int row);

  int rows_;
  int columns_;
  std::vector<std::vector<Cell>> cells_;
  std::string pending_;  // an incomplete sequence or UTF-8 character from the last Feed
  bool wrap_pending_ = false;
};

}  // namespace zelmar::testing
