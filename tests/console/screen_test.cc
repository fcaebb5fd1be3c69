/*
 * Checks the 25 by 80 console screen: where the cursor goes, which cells change, when rows scroll
 * and what the printer echo receives. Rows 1 to 24 scroll and row 25 stands still. After a
 * character in column 80 the cursor waits at column 81, and the next character wraps, while a line
 * end uses up the wait without leaving an empty row. ScreenTest gives each test a cleared screen
 * on a fake display and printer; the tests write, then read cells, rows and cursor back.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "run_guards/fatal_error.h"
#include "tests/support/fake_platform.h"

namespace zelmar::testing {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() { screen_.Clear(); }

  // Writes a letter at the start of every row, so that rows can be followed as they move.
  void LabelRows() {
    // Row 1 gets A, row 24 X and row 25 Y. Locate before each letter avoids line ends, which would
    // scroll.
    for (int row = 1; row <= Screen::kRows; ++row) {
      screen_.Locate(row, 1);
      screen_.WriteText(std::string(1, static_cast<char>('A' + row - 1)));
    }
  }

  FakeDisplay display_;
  FakePrinter printer_;
  Screen screen_{display_, printer_};
};

TEST_F(ScreenTest, ClearBlanksEveryCellInTheCurrentColour) {
  // Row 25 does not scroll, so a mark in its last cell shows that Clear reaches it too.
  screen_.Locate(25, 80);
  screen_.Put('x');
  screen_.SetColour(Screen::kBrightWhite);
  screen_.Clear();
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) {
      ASSERT_EQ(screen_.cell(row, column).ch, ' ') << "row " << row << ", column " << column;
      ASSERT_EQ(screen_.cell(row, column).colour, Screen::kBrightWhite)
          << "row " << row << ", column " << column;
    }
  }
  EXPECT_EQ(screen_.row(), 1);
  EXPECT_EQ(screen_.column(), 1);
}

TEST_F(ScreenTest, LocateThenWrite) {
  screen_.Locate(25, 79);
  screen_.WriteText("ab");
  EXPECT_EQ(screen_.RowText(25), std::string(78, ' ') + "ab");
  EXPECT_EQ(screen_.row(), 25);
  EXPECT_EQ(screen_.column(), 81);
}

TEST_F(ScreenTest, EachCellKeepsTheColourItWasWrittenIn) {
  screen_.Put('a');
  screen_.SetColour(Screen::kBrightWhite);
  screen_.Put(2);
  screen_.SetColour(Screen::kWhite);
  screen_.Put('b');
  EXPECT_EQ(screen_.cell(1, 1).colour, Screen::kWhite);
  EXPECT_EQ(screen_.cell(1, 2).colour, Screen::kBrightWhite);
  EXPECT_EQ(screen_.cell(1, 2).ch, 2);
  EXPECT_EQ(screen_.cell(1, 3).colour, Screen::kWhite);
}

TEST_F(ScreenTest, WrapWaitsForTheNextCharacter) {
  screen_.WriteText(std::string(80, 'x'));
  EXPECT_EQ(screen_.row(), 1);
  EXPECT_EQ(screen_.column(), 81);
  screen_.Put('y');
  EXPECT_EQ(screen_.RowText(2), "y");
  EXPECT_EQ(screen_.row(), 2);
  EXPECT_EQ(screen_.column(), 2);
}

TEST_F(ScreenTest, EightyCharactersThenALineEndLeaveNoEmptyRow) {
  screen_.WriteText(std::string(80, 'x'));
  screen_.EndLine();
  screen_.WriteText("next");
  EXPECT_EQ(screen_.RowText(2), "next");
}

TEST_F(ScreenTest, LineEndFromRows24And25ScrollsRows1To24Only) {
  for (const int from : {24, 25}) {
    screen_.Clear();
    LabelRows();
    // Row 25 keeps its Y, yet a line end there also scrolls and moves the cursor up to row 24. Row
    // 1 loses A and shows B.
    screen_.Locate(from, 5);
    screen_.EndLine();
    EXPECT_EQ(screen_.row(), 24) << "from row " << from;
    EXPECT_EQ(screen_.column(), 1) << "from row " << from;
    EXPECT_EQ(screen_.RowText(1), "B") << "from row " << from;
    EXPECT_EQ(screen_.RowText(23), "X") << "from row " << from;
    EXPECT_EQ(screen_.RowText(24), "") << "from row " << from;
    EXPECT_EQ(screen_.RowText(25), "Y") << "from row " << from;
  }
}

TEST_F(ScreenTest, ScrolledInRowIsBlankInTheCurrentColour) {
  screen_.Locate(24, 1);
  // The new blank row takes the colour in force; row 25 is not part of the scroll and keeps the
  // white of the Clear in the constructor.
  screen_.SetColour(Screen::kBrightWhite);
  screen_.EndLine();
  EXPECT_EQ(screen_.cell(24, 40).colour, Screen::kBrightWhite);
  EXPECT_EQ(screen_.cell(25, 40).colour, Screen::kWhite);
}

TEST_F(ScreenTest, WrapOnRow24Scrolls) {
  LabelRows();
  screen_.Locate(24, 80);
  // The y fills column 80 without a scroll; the z then wraps, so X and y move up together to row
  // 23.
  screen_.WriteText("yz");
  EXPECT_EQ(screen_.RowText(23), std::string("X") + std::string(78, ' ') + "y");
  EXPECT_EQ(screen_.RowText(24), "z");
  EXPECT_EQ(screen_.RowText(25), "Y");
}

TEST_F(ScreenTest, LineEndInTheMiddle) {
  screen_.Locate(7, 40);
  screen_.EndLine();
  EXPECT_EQ(screen_.row(), 8);
  EXPECT_EQ(screen_.column(), 1);
  EXPECT_EQ(display_.scrolls, 0);
}

TEST_F(ScreenTest, LineFitRuleForNumberItems) {
  struct Case {
    int column;
    std::string item;
    int row_after;
    int column_after;
  };
  // An item moves to the next row when it is longer than the columns left: from column 76 there
  // are 5 for 7 characters. The 85 nines start in column 1, fill row 5 and put 5 on row 6, so the
  // cursor ends in column 6.
  const std::vector<Case> cases = {
      {76, " 12345 ", 6, 8},   // 7 characters, 5 columns left: the next row
      {75, " 12345 ", 6, 8},   // 6 columns left
      {74, " 12345 ", 5, 81},  // fits exactly, ending in column 80
      {1, " 12345 ", 5, 8},
      {81, " 1 ", 6, 4},                // a pending wrap leaves no room
      {1, std::string(85, '9'), 6, 6},  // in column 1 an item is never moved
  };
  for (const Case& c : cases) {
    screen_.Clear();
    // Column 81 is reached by writing in column 80, not by Locate.
    screen_.Locate(5, c.column == 81 ? 80 : c.column);
    if (c.column == 81) screen_.Put('x');
    screen_.WriteNumberItem(c.item);
    EXPECT_EQ(screen_.row(), c.row_after) << "column " << c.column << " item [" << c.item << "]";
    EXPECT_EQ(screen_.column(), c.column_after)
        << "column " << c.column << " item [" << c.item << "]";
  }
}

TEST_F(ScreenTest, ItemEndingInColumn80SendsTheNextCharacterToTheNextRow) {
  screen_.Locate(5, 74);
  screen_.WriteNumberItem(" 12345 ");
  // RowText drops the item's final blank, which stands in column 80.
  EXPECT_EQ(screen_.RowText(5), std::string(73, ' ') + " 12345");
  screen_.Put('z');
  EXPECT_EQ(screen_.RowText(6), "z");
}

TEST_F(ScreenTest, TextItemsAreNotMoved) {
  screen_.Locate(5, 76);
  // WriteNumberItem would move this item from the same column; WriteText splits it, with 5
  // characters before the wrap.
  screen_.WriteText(" 12345 ");
  EXPECT_EQ(screen_.RowText(5), std::string(75, ' ') + " 1234");
  EXPECT_EQ(screen_.RowText(6), "5");
}

TEST_F(ScreenTest, EraseBackAcrossARowStart) {
  screen_.Locate(2, 1);
  screen_.EraseBack();
  EXPECT_EQ(screen_.row(), 1);
  EXPECT_EQ(screen_.column(), 80);
  screen_.Locate(1, 1);
  screen_.EraseBack();
  EXPECT_EQ(screen_.row(), 1);
  EXPECT_EQ(screen_.column(), 1);
}

TEST_F(ScreenTest, PrinterEchoCarriesCharactersAndLineEnds) {
  screen_.WriteText("off");
  screen_.ToggleEcho();
  screen_.WriteText("Pi");
  screen_.EndLine();
  screen_.WriteNumberItem(" 52 ");
  screen_.ToggleEcho();
  screen_.WriteText("off again");
  screen_.EndLine();
  EXPECT_EQ(printer_.printed, "Pi\r\n 52 ");
}

TEST_F(ScreenTest, PrinterEchoCarriesTheWrapAsALineEnd) {
  screen_.ToggleEcho();
  screen_.WriteText(std::string(81, 'x'));
  EXPECT_EQ(printer_.printed, std::string(80, 'x') + "\r\n" + "x");
}

TEST_F(ScreenTest, FailingPrinterEndsTheRunWithItsMessage) {
  struct Case {
    int error;
    std::string message;
  };
  const std::vector<Case> cases = {
      {ENOSPC, "Out of paper"}, {EAGAIN, "Device timeout"},  {ETIMEDOUT, "Device timeout"},
      {EIO, "Device fault"},    {EBADF, "Device I/O error"},
  };
  for (const Case& c : cases) {
    // A new Screen for each error, since a failure switches echo off.
    FakePrinter printer;
    Screen screen(display_, printer);
    screen.ToggleEcho();
    printer.FailAt(2, c.error);
    // The first character prints; the second is put in its cell before the printer refuses it,
    // which the check of cell (1, 2) relies on.
    screen.Put('a');
    try {
      screen.Put('b');
      ADD_FAILURE() << "error " << c.error << ": no fatal error";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.what(), c.message) << "error " << c.error;
    }
    EXPECT_EQ(screen.cell(1, 2).ch, 'b') << "the console still shows the character";
    EXPECT_FALSE(screen.echo()) << "the report that follows goes to the console only";
  }
}

}  // namespace
}  // namespace zelmar::testing
