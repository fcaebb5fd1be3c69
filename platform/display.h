#pragma once

#include <cstdint>

namespace zelmar {

/// A text cell's colour attribute: foreground in the low four bits, background in the next three.
using Colour = std::uint8_t;

/// Where the 25x80 screen model shows itself. The model calls these as its cells change; rows and
/// columns count from 1. An implementation may buffer, but everything must be shown once Flush or
/// BeforeKeyWait returns.
class Display {
 public:
  virtual ~Display() = default;

  /// Every cell of rows 1 to 25 becomes blank in `colour`.
  virtual void Clear(Colour colour) = 0;
  /// The cell at `row`, `column` now holds `ch` in `colour`. Code 2 is the done-mark glyph.
  virtual void Put(int row, int column, unsigned char ch, Colour colour) = 0;
  /// Rows 1 to 24 move up one row; the top row is lost, row 24 becomes blank in `colour`.
  virtual void ScrollUp(Colour colour) = 0;
  /// Where the cursor is shown.
  virtual void MoveCursor(int row, int column) = 0;
  /// A line has ended and the cursor stands at column 1 of the row below, where the model leaves
  /// it between its operations (after a spinner step, row 3 column 1). A display that shows its
  /// changes on a clock of its own shows them here, so that what it shows is never caught halfway
  /// through an operation (the cursor on the spinner's cell, its old glyph still there).
  virtual void LineEnded() {}
  /// Shows everything so far.
  virtual void Flush() = 0;
  /// Shows everything so far because the program is about to wait for a key.
  virtual void BeforeKeyWait() { Flush(); }
  /// The end of the run: shows what is still to show. Nothing is drawn after it.
  virtual void Finish() { Flush(); }
  /// The prompt has taken its reply: what is shown from now on is no longer part of the dialogue
  /// with the person at the keyboard.
  virtual void ReplyTaken() {}
};

}  // namespace zelmar
