#include "platform/terminal/transcript_renderer.h"

#include <algorithm>
#include <bit>

#include "platform/terminal/glyphs.h"

namespace zelmar {

TranscriptRenderer::TranscriptRenderer(BufferedOutput& out, Options options)
    : out_(out), options_(std::move(options)), timer_(options_.now) {}

void TranscriptRenderer::Clear(Colour colour) {
  CatchUp();
  grid_.Fill(colour);
  pending_from_ = 1;
  written_.reset();
}

void TranscriptRenderer::Put(int row, int column, unsigned char ch, Colour colour) {
  if (ch != ' ' && row < LowestWrittenRow()) CatchUp();
  if (!grid_.Set(row, column, CellGrid::Cell{ch, colour})) return;
  written_.set(row);
  pending_from_ = std::min(pending_from_, row);
}

void TranscriptRenderer::ScrollUp(Colour colour) {
  if (pending_from_ <= 1) WriteRow(1);
  if (shown_row_ == 1) {
    // The shown row was already in the transcript and has not changed since: close its line.
    out_.Append('\n');
    shown_row_ = 0;
  }
  grid_.ScrollUp(colour);
  if (pending_from_ > 1 && pending_from_ <= CellGrid::kScrollRows) --pending_from_;
  for (int row = 1; row < CellGrid::kScrollRows; ++row) written_[row] = written_[row + 1];
  written_[CellGrid::kScrollRows] = false;
  if (shown_row_ > 1 && shown_row_ <= CellGrid::kScrollRows) --shown_row_;
}

void TranscriptRenderer::MoveCursor(int row, int column) {
  cursor_row_ = row;
  cursor_column_ = column;
}

void TranscriptRenderer::LineEnded() {
  if (!timer_.Due()) return;
  if (options_.window_columns > 0) ShowWorkingRow();
  Flush();
}

void TranscriptRenderer::Flush() {
  out_.Flush();
  timer_.Restart();
}

void TranscriptRenderer::BeforeKeyWait() {
  if (options_.show_cursor_row) ShowCursorRow();
  Flush();
}

void TranscriptRenderer::TakeOver(const CellGrid& cells, int cursor_row, int cursor_column) {
  grid_ = cells;
  pending_from_ = 1;
  written_.reset();
  shown_row_ = 0;
  shown_length_ = 0;
  MoveCursor(cursor_row, cursor_column);
  if (options_.show_cursor_row) BeforeKeyWait();
}

void TranscriptRenderer::Finish() {
  if (finished_) return;
  CatchUp();
  if (shown_row_ != 0) out_.Append('\n');
  shown_row_ = 0;
  Flush();
  finished_ = true;
}

int TranscriptRenderer::LowestWrittenRow() const {
  // Visits the written rows alone, lowest first: every spinner step and every character of the
  // digit block asks, and most rows are not written.
  for (unsigned long rows = written_.to_ulong(); rows != 0;) {
    const int row = static_cast<int>(std::bit_width(rows)) - 1;
    if (!grid_.RowIsBlank(row)) return row;
    rows &= ~(1UL << row);
  }
  return 0;
}

void TranscriptRenderer::CatchUp() {
  WriteRows(pending_from_, grid_.LastNonBlankRow());
  pending_from_ = kNoRow;
  written_.reset();
}

void TranscriptRenderer::WriteRows(int first, int last) {
  for (int row = first; row <= last; ++row) WriteRow(row);
}

void TranscriptRenderer::WriteRow(int row) {
  if (shown_row_ == row) {
    // Complete the shown row; its shown blanks still stand if the row ends before them.
    CorrectShownRow(row, std::max(grid_.RowLength(row), shown_length_));
  } else {
    if (shown_row_ != 0) out_.Append('\n');
    AppendGlyphs(row, 1, grid_.RowLength(row));
  }
  shown_row_ = 0;
  shown_length_ = 0;
  out_.Append('\n');
}

void TranscriptRenderer::ShowCursorRow() {
  const int row = cursor_row_;
  if (!BeginShowing(row)) return;
  const int length =
      std::min(std::max(grid_.RowLength(row), cursor_column_ - 1), CellGrid::kColumns);
  if (length == 0 && shown_row_ == 0) return;
  shown_row_ = row;
  CorrectShownRow(row, length);
}

void TranscriptRenderer::ShowWorkingRow() {
  // A line has just ended: the program has worked on the row above the cursor (the progress row,
  // after a spinner step), whatever the cursor's own row still holds from before.
  if (cursor_row_ <= 1) return;
  const int row = cursor_row_ - 1;
  const int length = grid_.RowLength(row);
  // A row as wide as the window has wrapped: a carriage return would not reach its beginning.
  const int columns = options_.window_columns;
  if (length == 0 || length >= columns) return;
  if (shown_row_ == row && shown_length_ >= columns) return;
  if (!BeginShowing(row)) return;
  shown_row_ = row;
  out_.Append('\r');
  AppendGlyphs(row, 1, length);
  for (int c = length; c < shown_length_; ++c) out_.Append(' ');
  for (int c = length; c < shown_length_; ++c) out_.Append('\b');
  for (int c = 0; c < length; ++c) shown_cells_[c] = grid_.at(row, c + 1).ch;
  shown_length_ = length;
}

bool TranscriptRenderer::BeginShowing(int row) {
  if (row < pending_from_) return false;  // in the transcript as it stands
  // The rows above first; this completes a row shown at an earlier key wait or flush.
  WriteRows(pending_from_, row - 1);
  if (shown_row_ != 0 && shown_row_ != row) {
    out_.Append('\n');
    shown_row_ = 0;
    shown_length_ = 0;
  }
  pending_from_ = row;
  return true;
}

void TranscriptRenderer::CorrectShownRow(int row, int length) {
  int common = 0;
  while (common < shown_length_ && common < length &&
         shown_cells_[common] == grid_.at(row, common + 1).ch) {
    ++common;
  }
  for (int c = common; c < shown_length_; ++c) out_.Append('\b');
  AppendGlyphs(row, common + 1, length);
  // Blank out what is no longer there and step back over the blanks.
  for (int c = length; c < shown_length_; ++c) out_.Append(' ');
  for (int c = length; c < shown_length_; ++c) out_.Append('\b');
  for (int c = 0; c < length; ++c) shown_cells_[c] = grid_.at(row, c + 1).ch;
  shown_length_ = length;
}

void TranscriptRenderer::AppendGlyphs(int row, int first, int last) {
  for (int column = first; column <= last; ++column) {
    out_.Append(GlyphFor(grid_.at(row, column).ch, options_.utf8));
  }
}

}  // namespace zelmar
