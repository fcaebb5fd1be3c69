#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/cell_grid.h"
#include "platform/terminal/buffered_output.h"
#include "platform/terminal/screen_renderer.h"

namespace zelmar {

/// Draws the 25x80 screen at the top left of a terminal's normal screen with ECMA-48 control
/// sequences: rows 1 to 24 as the scrolling area, auto-wrap off (the screen model wraps itself), a
/// scroll as one line feed at the bottom of the area. Changed cells are collected and written when
/// output is due: at the first line end after 20 ms while the screen changes, at Flush and before
/// every key wait, so a turning spinner costs no system call per glyph. Every write leaves the
/// terminal's cursor where the model's cursor is (after a spinner step, below the progress row).
/// Once made, it allocates nothing.
class TerminalRenderer final : public ScreenRenderer {
 public:
  struct Options {
    /// Code 2 as U+263B rather than "*".
    bool utf8 = true;
    /// Colours as the attributes say; false (NO_COLOR) for none at all, bold kept.
    bool colours = true;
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
  void LineEnded() override;
  void Flush() override;
  void Redraw() override;
  /// Takes over a screen that was shown another way until now (`cells`, the cursor at
  /// `cursor_row`, `cursor_column`) and draws it whole, modes included.
  void TakeOver(const CellGrid& cells, int cursor_row, int cursor_column);
  /// Gives the window up to a transcript: default colours, the whole screen scrolling, auto-wrap
  /// on, the cursor visible, the window erased and the cursor at its top left. Draws nothing
  /// after it.
  void GiveUp();
  const CellGrid& cells() const { return grid_; }
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  /// Shows the rest, then default colours, the whole screen scrolling, auto-wrap on, the cursor
  /// visible at column 1 below the lowest row written.
  void Finish() override;

 private:
  static constexpr int kUnknown = 0;

  void Changed();
  void MarkDirty(int row, int column);
  void WriteDirtyCells();
  void ForgetDirtyCells();
  void WriteCell(int row, int column);
  void PlaceTerminalCursor(int row, int column);
  /// Whether the cells from the terminal's cursor up to `column` can be written as they are shown.
  bool GapWritable(int row, int column) const;
  /// Whether a blank in `colour` shows the same background as one in `terminal_colour`.
  bool SameBackground(Colour colour, int terminal_colour) const;
  void SetTerminalColour(Colour colour);
  void EnterScreenModes();
  void NoteLastRow();

  BufferedOutput& out_;
  Options options_;
  FlushTimer timer_;
  CellGrid grid_;
  static constexpr int kCells = CellGrid::kRows * CellGrid::kColumns;
  // The changed cells not yet written, each once, as (row - 1) * 80 + column - 1: room for every
  // cell, taken when the renderer is made, so that drawing allocates nothing.
  std::array<std::int16_t, kCells> dirty_{};
  std::size_t dirty_count_ = 0;
  std::array<bool, kCells> is_dirty_{};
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
