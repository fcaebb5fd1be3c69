#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>

#include "platform/cell_grid.h"
#include "platform/terminal/buffered_output.h"
#include "platform/terminal/screen_renderer.h"

namespace zelmar {

/// Turns the screen into a plain-text transcript with no control sequences: each row as a line
/// (trailing blanks dropped) when it scrolls out of the top of the scrolling area, and at the end
/// the rows still on the screen down to the last one that holds anything. When the program goes
/// back up to write over rows it had written (the progress row and the digit block after a retry
/// dialogue), the rows are first put into the transcript as they stood, so the record keeps them.
/// On a dumb terminal the row under the cursor is also shown as it stands at every key wait, and
/// later completed rather than repeated (its corrections made with backspaces). In a window too
/// small for the console, the row the program works on is also shown as it stands whenever
/// output is due while it fits the window's width (a carriage return and the row again), so that
/// the spinner turns; it too is later completed rather than repeated. Once made, it allocates
/// nothing.
class TranscriptRenderer final : public ScreenRenderer {
 public:
  struct Options {
    /// Code 2 as U+263B rather than "*".
    bool utf8 = true;
    /// A dumb terminal: show the row under the cursor at key waits.
    bool show_cursor_row = false;
    /// A monotonic clock in milliseconds.
    std::function<std::int64_t()> now;
    /// The width of the window the transcript is shown in: the row the program works on is shown
    /// at each flush the clock brings while it is narrower than this; 0 for none (a file, a
    /// pipe, a terminal of unknown width).
    int window_columns = 0;
  };

  TranscriptRenderer(BufferedOutput& out, Options options);

  void Clear(Colour colour) override;
  void Put(int row, int column, unsigned char ch, Colour colour) override;
  void ScrollUp(Colour colour) override;
  void MoveCursor(int row, int column) override;
  void LineEnded() override;
  void Flush() override;
  void BeforeKeyWait() override;
  void Redraw() override {}
  /// Takes over a screen that was drawn until now (`cells`, the cursor at `cursor_row`,
  /// `cursor_column`): the transcript goes on from its rows, and on a terminal the rows down to
  /// the cursor's are shown at once.
  void TakeOver(const CellGrid& cells, int cursor_row, int cursor_column);
  /// The window has a new width (Options::window_columns).
  void SetWindowColumns(int columns) { options_.window_columns = columns; }
  const CellGrid& cells() const { return grid_; }
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  /// The rows still on the screen, then everything written out.
  void Finish() override;

 private:
  static constexpr int kNoRow = CellGrid::kRows + 1;

  /// The lowest row written since the transcript last caught up that still holds anything.
  int LowestWrittenRow() const;
  /// Puts every row not yet in the transcript, as it stands, into it.
  void CatchUp();
  void WriteRows(int first, int last);
  void WriteRow(int row);
  void ShowCursorRow();
  /// In a window, at a line end: shows the row the program has worked on, as it stands, where it
  /// fits the window's width.
  void ShowWorkingRow();
  /// Puts the rows above `row` into the transcript and makes `row` the one shown without its
  /// line end, so far as it is shown already; false if `row` is in the transcript as it stands.
  bool BeginShowing(int row);
  /// Turns the shown part of `row` into its first `length` cells with backspaces and overwriting.
  void CorrectShownRow(int row, int length);
  /// The glyphs of `row` from column `first` to column `last`.
  void AppendGlyphs(int row, int first, int last);

  BufferedOutput& out_;
  Options options_;
  FlushTimer timer_;
  CellGrid grid_;
  /// Rows from here down may differ from what the transcript holds for them.
  int pending_from_ = 1;
  /// Rows written since the transcript last caught up.
  std::bitset<CellGrid::kRows + 1> written_;
  /// On a dumb terminal: the row shown without its line end (0 for none) and its cells so far.
  int shown_row_ = 0;
  std::array<unsigned char, CellGrid::kColumns> shown_cells_{};
  int shown_length_ = 0;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  bool finished_ = false;
};

}  // namespace zelmar
