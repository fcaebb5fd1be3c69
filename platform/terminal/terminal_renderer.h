#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/cell_grid.h"
#include "platform/terminal/buffered_output.h"
#include "platform/terminal/screen_renderer.h"

namespace zelmar {

/// Draws the 25x80 screen at the top left of a terminal's normal screen with ECMA-48 control
/// sequences: rows 1 to 24 as the scrolling area, auto-wrap off (the screen model wraps itself), a
/// scroll as one line feed at the bottom of the area. Changed cells are collected and written when
/// output is due: at least every 20 ms while the screen changes, at Flush and before every key
/// wait, so a turning spinner costs no system call per glyph.
class TerminalRenderer final : public ScreenRenderer {
 public:
  struct Options {
    /// Code 2 as U+263B rather than "*".
    bool utf8 = true;
    /// A monotonic clock in milliseconds.
    std::function<std::int64_t()> now;
    /// Kept up to date with the lowest row that holds anything, for the signal handlers that
    /// give the terminal back; may be null.
    std::atomic<int>* last_row = nullptr;
  };

  TerminalRenderer(BufferedOutput& out, Options options);

  /// Sets the scrolling area and turns auto-wrap off; the screen is not cleared.
  void Begin();

  void Clear(Colour colour) override;
  void Put(int row, int column, unsigned char ch, Colour colour) override;
  void ScrollUp(Colour colour) override;
  void MoveCursor(int row, int column) override;
  void Flush() override;
  void Redraw() override;
  /// Shows the rest, then default colours, the whole screen scrolling, auto-wrap on, the cursor
  /// visible at column 1 below the lowest row written.
  void Finish() override;

 private:
  static constexpr int kUnknown = 0;

  void Changed();
  void MarkDirty(int row, int column);
  void WriteDirtyCells();
  void WriteCell(int row, int column);
  void PlaceTerminalCursor(int row, int column);
  /// Whether the cells from the terminal's cursor up to `column` can be written as they are shown.
  bool GapWritable(int row, int column) const;
  void SetTerminalColour(Colour colour);
  void EnterScreenModes();
  void NoteLastRow();

  BufferedOutput& out_;
  Options options_;
  FlushTimer timer_;
  CellGrid grid_;
  std::vector<int> dirty_;  // (row - 1) * 80 + column - 1
  std::array<bool, CellGrid::kRows * CellGrid::kColumns> is_dirty_{};
  // Where the terminal's cursor stands and the colour it writes in; kUnknown / -1 when not known.
  int terminal_row_ = kUnknown;
  int terminal_column_ = kUnknown;
  int terminal_colour_ = -1;
  // Where the screen model shows its cursor.
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  bool finished_ = false;
};

}  // namespace zelmar
