#include <gtest/gtest.h>

#include <string>

#include "tests/support/tmux_session.h"

namespace zelmar::testing {
namespace {

// A pane capture read through the terminal decoder: glyphs by row, colours in the text cell's
// numbering (the terminal's red, 31, is the cell's 4), bright colours in either form, the
// attributes running on from one line to the next, and rows the capture leaves out blank.
TEST(ParseCapture, ReadsGlyphsAndColoursOfEachRow) {
  const std::string capture =
      "ab\x1B[1mC\n"  // bold from column 3 on, into the next line
      "D\x1B[0;31;44mE\x1B[0m\n"
      "\x1B[93m\xE2\x98\xBB\x1B[38;5;9mx\x1B[39m \x1B[48;5;2my\n";
  const PaneScreen screen = ParseCapture(capture, 5, 6);
  ASSERT_EQ(screen.cells.size(), 5U);
  EXPECT_EQ(screen.Row(1), "abC");
  EXPECT_EQ(screen.Row(2), "DE");
  EXPECT_EQ(screen.Row(3), "\xE2\x98\xBBx y");
  EXPECT_EQ(screen.Row(4), "");
  EXPECT_EQ(screen.LastRow(), 3);
  struct Expected {
    int row, column, foreground, background;
    bool bold;
  };
  const Expected expected[] = {
      {1, 1, -1, -1, false}, {1, 3, -1, -1, true},  {2, 1, -1, -1, true},  {2, 2, 4, 1, false},
      {3, 1, 14, -1, false}, {3, 2, 12, -1, false}, {3, 3, -1, -1, false}, {3, 4, -1, 2, false},
  };
  for (const Expected& e : expected) {
    const PaneCell& cell = screen.cell(e.row, e.column);
    EXPECT_EQ(cell.foreground, e.foreground) << "row " << e.row << " column " << e.column;
    EXPECT_EQ(cell.background, e.background) << "row " << e.row << " column " << e.column;
    EXPECT_EQ(cell.bold, e.bold) << "row " << e.row << " column " << e.column;
  }
  EXPECT_EQ(CellColour(screen.cell(1, 1)), 7);
  EXPECT_EQ(CellColour(screen.cell(1, 3)), 15);
  EXPECT_EQ(CellColour(screen.cell(2, 2)), -1);
}

}  // namespace
}  // namespace zelmar::testing
