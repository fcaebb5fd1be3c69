#include "platform/terminal/transcript_renderer.h"

#include <algorithm>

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
  Written();
}

void TranscriptRenderer::MoveCursor(int row, int column) {
  cursor_row_ = row;
  cursor_column_ = column;
}

void TranscriptRenderer::Flush() {
  out_.Flush();
  timer_.Restart();
}

void TranscriptRenderer::BeforeKeyWait() {
  if (options_.show_cursor_row) ShowCursorRow();
  Flush();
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
  for (int row = CellGrid::kRows; row >= 1; --row) {
    if (written_[row] && !grid_.RowIsBlank(row)) return row;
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
    std::string cells = grid_.RowText(row);
    for (std::size_t c = cells.size(); c < shown_cells_.size(); ++c) {
      cells.push_back(static_cast<char>(grid_.at(row, static_cast<int>(c) + 1).ch));
    }
    CorrectShownRow(cells);
  } else {
    if (shown_row_ != 0) out_.Append('\n');
    out_.Append(Glyphs(grid_.RowText(row)));
  }
  shown_row_ = 0;
  shown_cells_.clear();
  out_.Append('\n');
  Written();
}

void TranscriptRenderer::ShowCursorRow() {
  const int row = cursor_row_;
  if (row < pending_from_) return;  // in the transcript as it stands
  // The rows above first; this completes a row shown at an earlier key wait.
  WriteRows(pending_from_, row - 1);
  if (shown_row_ != 0 && shown_row_ != row) {
    out_.Append('\n');
    shown_row_ = 0;
    shown_cells_.clear();
  }
  pending_from_ = row;
  const std::size_t length =
      std::max(grid_.RowText(row).size(), static_cast<std::size_t>(cursor_column_ - 1));
  std::string cells;
  for (std::size_t c = 0; c < length; ++c) {
    cells.push_back(static_cast<char>(grid_.at(row, static_cast<int>(c) + 1).ch));
  }
  if (cells.empty() && shown_row_ == 0) return;
  shown_row_ = row;
  CorrectShownRow(cells);
}

void TranscriptRenderer::CorrectShownRow(const std::string& cells) {
  const std::string& shown = shown_cells_;
  std::size_t common = 0;
  while (common < shown.size() && common < cells.size() && shown[common] == cells[common]) {
    ++common;
  }
  const std::size_t taken_back = shown.size() - common;
  out_.Append(std::string(taken_back, '\b'));
  out_.Append(Glyphs(cells.substr(common)));
  if (cells.size() < shown.size()) {
    // Blank out what is no longer there and step back over the blanks.
    const std::size_t surplus = shown.size() - cells.size();
    out_.Append(std::string(surplus, ' '));
    out_.Append(std::string(surplus, '\b'));
  }
  shown_cells_ = cells;
}

std::string TranscriptRenderer::Glyphs(const std::string& cells) const {
  std::string text;
  for (char ch : cells) text.append(GlyphFor(static_cast<unsigned char>(ch), options_.utf8));
  return text;
}

void TranscriptRenderer::Written() {
  if (timer_.Due()) Flush();
}

}  // namespace zelmar
