#include "platform/terminal/terminal_renderer.h"

#include <algorithm>
#include <span>

#include "platform/terminal/glyphs.h"
#include "platform/terminal/terminal_sequences.h"

namespace zelmar {

namespace {
// Past this many bytes waiting the buffer is written out even before the 20 ms are up.
constexpr std::size_t kBufferLimit = 32 * 1024;
constexpr Colour kDefaultColour = 7;
// A gap of up to this many unchanged cells in a row is written over rather than jumped.
constexpr int kLongestGapWritten = 4;
}  // namespace

TerminalRenderer::TerminalRenderer(BufferedOutput& out, Options options)
    : out_(out), options_(std::move(options)), timer_(options_.now) {}

void TerminalRenderer::Begin() {
  EnterScreenModes();
  out_.Flush();
  timer_.Restart();
  // The terminal now shows the grid: a signal's way out places the cursor below what it shows,
  // not below changes still waiting in the buffer, which that way out never writes.
  NoteLastRow();
}

void TerminalRenderer::EnterScreenModes() {
  out_.Append(sequence::kScrollRows1To24);
  out_.Append(sequence::kAutoWrapOff);
  // Setting the scrolling area puts the cursor at the home position.
  terminal_row_ = 1;
  terminal_column_ = 1;
}

void TerminalRenderer::Clear(Colour colour) {
  ForgetDirtyCells();
  grid_.Fill(colour);
  SetTerminalColour(colour);
  out_.Append(sequence::kEraseDisplay);
  Changed();
}

void TerminalRenderer::Put(int row, int column, unsigned char ch, Colour colour) {
  if (!grid_.Set(row, column, CellGrid::Cell{ch, colour})) return;
  MarkDirty(row, column);
  Changed();
}

void TerminalRenderer::ScrollUp(Colour colour) {
  WriteDirtyCells();
  PlaceTerminalCursor(CellGrid::kScrollRows, 1);
  // The new bottom row of the area is blanked in the colours in force.
  SetTerminalColour(colour);
  out_.Append(sequence::kLineFeed);
  grid_.ScrollUp(colour);
  Changed();
}

void TerminalRenderer::MoveCursor(int row, int column) {
  cursor_row_ = row;
  cursor_column_ = column;
  Changed();
}

void TerminalRenderer::LineEnded() {
  // Between the model's operations, not in the middle of one: the spinner's glyph is in its
  // cell and the cursor below the progress row when this is shown.
  if (timer_.Due()) Flush();
}

void TerminalRenderer::Flush() {
  if (finished_) return;
  WriteDirtyCells();
  PlaceTerminalCursor(cursor_row_, cursor_column_);
  out_.Flush();
  timer_.Restart();
  // The terminal now shows the grid: a signal's way out places the cursor below what it shows,
  // not below changes still waiting in the buffer, which that way out never writes.
  NoteLastRow();
}

void TerminalRenderer::Redraw() {
  if (finished_) return;
  ForgetDirtyCells();
  terminal_colour_ = -1;
  EnterScreenModes();
  SetTerminalColour(kDefaultColour);
  out_.Append(sequence::kEraseDisplay);
  for (int row = 1; row <= CellGrid::kRows; ++row) {
    for (int column = 1; column <= CellGrid::kColumns; ++column) {
      const CellGrid::Cell& cell = grid_.at(row, column);
      // A blank in the default colours looks as the erased screen does already.
      if (cell.ch != ' ' || !ShowsDefaultBackground(cell.colour, options_.colours)) {
        WriteCell(row, column);
      }
    }
  }
  Flush();
}

void TerminalRenderer::TakeOver(const CellGrid& cells, int cursor_row, int cursor_column) {
  grid_ = cells;
  cursor_row_ = cursor_row;
  cursor_column_ = cursor_column;
  Redraw();
}

void TerminalRenderer::GiveUp() {
  if (finished_) return;
  ForgetDirtyCells();
  out_.Append(sequence::kDefaultColours);
  out_.Append(sequence::kScrollWholeScreen);
  out_.Append(sequence::kAutoWrapOn);
  out_.Append(sequence::kShowCursor);
  out_.Append(sequence::kEraseDisplay);
  out_.Append(CursorPosition(1, 1).view());
  out_.Flush();
  finished_ = true;
}

void TerminalRenderer::Finish() {
  if (finished_) return;
  Flush();
  char leave[kLeaveSequenceCapacity];
  out_.Append(std::string_view(leave, WriteLeaveSequence(grid_.LastNonBlankRow(), leave)));
  out_.Flush();
  finished_ = true;
}

void TerminalRenderer::Changed() {
  // Only a full buffer is written out halfway through an operation; the clock waits for the
  // line end.
  if (out_.size() > kBufferLimit) Flush();
}

void TerminalRenderer::MarkDirty(int row, int column) {
  const int index = (row - 1) * CellGrid::kColumns + (column - 1);
  if (is_dirty_[index]) return;
  is_dirty_[index] = true;
  dirty_[dirty_count_++] = static_cast<std::int16_t>(index);
}

void TerminalRenderer::WriteDirtyCells() {
  if (dirty_count_ == 0) return;
  // In reading order, so a row written character by character needs one cursor placement.
  const auto dirty = std::span(dirty_).first(dirty_count_);
  std::sort(dirty.begin(), dirty.end());
  for (const int index : dirty) {
    is_dirty_[index] = false;
    WriteCell(index / CellGrid::kColumns + 1, index % CellGrid::kColumns + 1);
  }
  dirty_count_ = 0;
}

void TerminalRenderer::ForgetDirtyCells() {
  for (const int index : std::span(dirty_).first(dirty_count_)) is_dirty_[index] = false;
  dirty_count_ = 0;
}

void TerminalRenderer::WriteCell(int row, int column) {
  const CellGrid::Cell& cell = grid_.at(row, column);
  PlaceTerminalCursor(row, column);
  SetTerminalColour(cell.colour);
  out_.Append(GlyphFor(cell.ch, options_.utf8));
  // With auto-wrap off the cursor stays in the last column; terminals differ in what they do
  // after that, so the next write places it anew.
  terminal_column_ = column < CellGrid::kColumns ? column + 1 : kUnknown;
}

void TerminalRenderer::PlaceTerminalCursor(int row, int column) {
  if (row == terminal_row_ && column == terminal_column_) return;
  if (row == terminal_row_ && terminal_column_ != kUnknown && column > terminal_column_ &&
      column - terminal_column_ <= kLongestGapWritten && GapWritable(row, column)) {
    // The cells in between are shown already; writing them again is shorter than a CUP, and so
    // the blanks between the words of a text cost one byte each.
    for (int c = terminal_column_; c < column; ++c) {
      out_.Append(GlyphFor(grid_.at(row, c).ch, options_.utf8));
    }
    terminal_column_ = column;
    return;
  }
  out_.Append(CursorPosition(row, column).view());
  terminal_row_ = row;
  terminal_column_ = column;
}

bool TerminalRenderer::GapWritable(int row, int column) const {
  for (int c = terminal_column_; c < column; ++c) {
    const CellGrid::Cell& cell = grid_.at(row, c);
    const bool same_look = cell.colour == terminal_colour_ ||
                           (cell.ch == ' ' && SameBackground(cell.colour, terminal_colour_));
    if (!same_look) return false;
  }
  return true;
}

bool TerminalRenderer::SameBackground(Colour colour, int terminal_colour) const {
  if (terminal_colour < 0) return false;
  const auto other = static_cast<Colour>(terminal_colour);
  const bool default_background = ShowsDefaultBackground(colour, options_.colours);
  if (default_background != ShowsDefaultBackground(other, options_.colours)) return false;
  return default_background || (colour & 0x70) == (other & 0x70);
}

void TerminalRenderer::SetTerminalColour(Colour colour) {
  if (colour == terminal_colour_) return;
  out_.Append(ColourSequence(colour, options_.colours).view());
  terminal_colour_ = colour;
}

void TerminalRenderer::NoteLastRow() {
  if (options_.last_row != nullptr) options_.last_row->store(grid_.LastNonBlankRow());
}

}  // namespace zelmar
