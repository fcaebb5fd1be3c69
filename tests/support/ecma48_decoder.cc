/*
 * Replays a terminal's output into a grid of cells, so that tests can ask what a person would see.
 * Feed cuts the bytes into control sequences, control characters and UTF-8 characters, and keeps
 * an unfinished tail for its next call. Sequences change the modes, the cursor or the pen, and
 * Print stamps the pen in force on the cell it writes. Rows and columns count from 1 outside and
 * from 0 in cells_, hence the subtractions. Whatever is not understood goes to unknown instead of
 * being dropped.
 */
#include "tests/support/ecma48_decoder.h"

#include <algorithm>
#include <cstdlib>

namespace zelmar::testing {

namespace {

// The terminal's colour order back to the text cell's (the mapping swaps red and blue).
constexpr int kCellColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// An empty parameter counts as 0, and the result has at least one element, so callers may read
// n[0] unchecked: "" gives {0} and "3;" gives {3, 0}.
std::vector<int> Numbers(std::string_view parameters) {
  std::vector<int> numbers;
  std::string current;
  for (char c : parameters) {
    if (c == ';') {
      numbers.push_back(current.empty() ? 0 : std::atoi(current.c_str()));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  numbers.push_back(current.empty() ? 0 : std::atoi(current.c_str()));
  return numbers;
}

// Judges by the lead byte alone: 0xE2, which starts U+263B, masks to 0xE0 and gives 3.
std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  return 4;
}

}  // namespace

// bottom_margin is declared before rows_ and so initialised first; it must take the parameter, not
// the member.
Ecma48Decoder::Ecma48Decoder(int rows, int columns)
    : bottom_margin(rows),
      rows_(rows),
      columns_(columns),
      cells_(static_cast<std::size_t>(rows), std::vector<Cell>(static_cast<std::size_t>(columns))) {
}

void Ecma48Decoder::Feed(std::string_view bytes) {
  // A sequence may be split between calls: after "\x1b[3" nothing has changed yet, and a following
  // ";9H" completes the move to row 3, column 9.
  std::string input = pending_ + std::string(bytes);
  pending_.clear();
  std::size_t i = 0;
  while (i < input.size()) {
    const auto byte = static_cast<unsigned char>(input[i]);
    if (byte == 0x1B) {
      if (i + 1 >= input.size()) {
        pending_ = input.substr(i);
        return;
      }
      if (input[i + 1] != '[') {
        unknown.push_back(input.substr(i, 2));
        i += 2;
        continue;
      }
      // The scan starts after '[', which itself lies in the range of final bytes and would end it
      // at once.
      std::size_t end = i + 2;
      while (end < input.size() && (input[end] < 0x40 || input[end] > 0x7E)) ++end;
      if (end >= input.size()) {
        pending_ = input.substr(i);
        return;
      }
      Sequence(std::string_view(input).substr(i + 2, end - i - 2), input[end]);
      i = end + 1;
    } else if (byte < 0x20 || byte == 0x7F) {
      Control(static_cast<char>(byte));
      ++i;
    } else {
      const std::size_t length = Utf8Length(byte);
      if (i + length > input.size()) {
        pending_ = input.substr(i);
        return;
      }
      Print(input.substr(i, length));
      i += length;
    }
  }
}

void Ecma48Decoder::FillWith(std::string_view glyph) {
  for (auto& row : cells_) std::fill(row.begin(), row.end(), Cell{std::string(glyph), Pen{}});
}

std::string Ecma48Decoder::RowText(int row) const {
  std::string text;
  // Counts bytes, not cells, since a glyph may take several; blanks between glyphs stay.
  std::size_t kept = 0;
  for (const Cell& c : cells_[static_cast<std::size_t>(row - 1)]) {
    text += c.glyph;
    if (c.glyph != " ") kept = text.size();
  }
  return text.substr(0, kept);
}

// A line feed keeps the column, as on a raw terminal; only a carriage return goes back to column
// 1.
void Ecma48Decoder::Control(char byte) {
  switch (byte) {
    case '\n':
      LineFeed();
      break;
    case '\r':
      cursor_column = 1;
      wrap_pending_ = false;
      break;
    case '\b':
      if (cursor_column > 1) --cursor_column;
      wrap_pending_ = false;
      break;
    default:
      unknown.emplace_back(1, byte);
  }
}

void Ecma48Decoder::Sequence(std::string_view parameters, char final_byte) {
  const std::string whole = "CSI " + std::string(parameters) + final_byte;
  if (!parameters.empty() && parameters.front() == '?') {
    const int mode = std::atoi(std::string(parameters.substr(1)).c_str());
    const bool set = final_byte == 'h';
    const bool set_or_reset = set || final_byte == 'l';
    if (set_or_reset && mode == 7) {
      auto_wrap = set;
    } else if (set_or_reset && mode == 25) {
      cursor_visible = set;
    } else {
      unknown.push_back(whole);
    }
    return;
  }
  const std::vector<int> n = Numbers(parameters);
  switch (final_byte) {
    case 'H':
      // Missing and zero both mean 1, and positions outside the screen are pulled to its edge: on
      // 25 rows, "30;9" goes to row 25, column 9.
      cursor_row = std::clamp(n[0] == 0 ? 1 : n[0], 1, rows_);
      cursor_column = std::clamp(n.size() > 1 && n[1] != 0 ? n[1] : 1, 1, columns_);
      wrap_pending_ = false;
      break;
    case 'J':
      if (n[0] != 2) {
        unknown.push_back(whole);
        break;
      }
      for (int row = 1; row <= rows_; ++row) BlankRow(row);
      break;
    case 'm':
      Graphic(parameters);
      break;
    case 'r':
      // Without parameters the region is the whole screen again. Setting it also homes the cursor,
      // so a position has to be sent afterwards.
      top_margin = n[0] == 0 ? 1 : n[0];
      bottom_margin = n.size() > 1 && n[1] != 0 ? n[1] : rows_;
      cursor_row = 1;
      cursor_column = 1;
      wrap_pending_ = false;
      break;
    default:
      unknown.push_back(whole);
  }
}

// Parameters act from left to right: "0;31;44" resets the pen, then sets foreground 4 and
// background 1. An empty list reads as 0, a reset.
void Ecma48Decoder::Graphic(std::string_view parameters) {
  const std::vector<int> n = Numbers(parameters);
  for (std::size_t i = 0; i < n.size(); ++i) {
    const int p = n[i];
    if (p == 0) {
      pen = Pen{};
    } else if (p == 1) {
      pen.bold = true;
    } else if (p == 22) {
      pen.bold = false;
    } else if (p >= 30 && p <= 37) {
      pen.foreground = kCellColour[p - 30];
    } else if (p == 39) {
      pen.foreground = -1;
    } else if (p >= 40 && p <= 47) {
      pen.background = kCellColour[p - 40];
    } else if (p == 49) {
      pen.background = -1;
    } else if (bright_colours && p >= 90 && p <= 97) {
      pen.foreground = kCellColour[p - 90] + 8;
    } else if (bright_colours && p >= 100 && p <= 107) {
      pen.background = kCellColour[p - 100] + 8;
    } else if (bright_colours && (p == 38 || p == 48) && i + 2 < n.size() && n[i + 1] == 5 &&
               n[i + 2] >= 0 && n[i + 2] < 16) {
      // For "38;5;9", 9 % 8 is 1, which maps to 4, and the bright bit makes it 12. The two extra
      // parameters are then skipped, or they would be read as attributes.
      const int colour = n[i + 2];
      (p == 38 ? pen.foreground : pen.background) = kCellColour[colour % 8] + (colour & 8);
      i += 2;
    } else {
      unknown.push_back("SGR " + std::to_string(p));
    }
  }
}

void Ecma48Decoder::Print(const std::string& glyph) {
  // The wrap is put off until another glyph comes, so a full row alone does not scroll the screen.
  // With auto_wrap off, further glyphs overwrite the last column.
  if (wrap_pending_) {
    cursor_column = 1;
    LineFeed();
  }
  wrap_pending_ = false;
  cells_[static_cast<std::size_t>(cursor_row - 1)][static_cast<std::size_t>(cursor_column - 1)] =
      Cell{glyph, pen};
  if (cursor_column < columns_) {
    ++cursor_column;
  } else if (auto_wrap) {
    wrap_pending_ = true;
  }
}

void Ecma48Decoder::LineFeed() {
  wrap_pending_ = false;
  // Only the bottom margin scrolls. With margins 1 and 24, a line feed on row 24 moves rows 2 to
  // 24 up and leaves row 25 alone; on row 25 it does nothing.
  if (cursor_row != bottom_margin) {
    if (cursor_row < rows_) ++cursor_row;
    return;
  }
  ++scrolls;
  for (int row = top_margin; row < bottom_margin; ++row) {
    // Index row, counted from 0, is the row below the one numbered row.
    cells_[static_cast<std::size_t>(row - 1)] = cells_[static_cast<std::size_t>(row)];
  }
  BlankRow(bottom_margin);
}

void Ecma48Decoder::BlankRow(int row) {
  // Erased cells take the background in force, which is all a blank shows.
  std::vector<Cell>& cells = cells_[static_cast<std::size_t>(row - 1)];
  std::fill(cells.begin(), cells.end(), Cell{" ", Pen{-1, pen.background, false}});
}

}  // namespace zelmar::testing
