/*
 * Drives Console::AskInteger with scripted keys from a fake platform and checks the value
 * returned, the screen rows, the cursor and the printer. A refused reply stays on its row; an
 * empty row, a message for some refusals, "Redo from start" and the prompt again follow, until a
 * reply is accepted. PromptTest plays a terminal, where keys come one by one and can edit the
 * reply; StreamPromptTest plays piped input, read line by line. A break, or input that ends before
 * a reply, leaves AskInteger as an exception, after which the tests have the console write its
 * report.
 */
#include "console/prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/line_editor.h"
#include "tests/support/fake_platform.h"

namespace zelmar::testing {
namespace {

constexpr const char* kPrompt = "How many digits";

// A row as RowText shows it: trailing blanks dropped.
std::string Shown(std::string row) {
  // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string
  // is erased.
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

class PromptTest : public ::testing::Test {
 protected:
  explicit PromptTest(bool interactive = true) : fake_(interactive, interactive) {}

  std::int32_t Ask() {
    // Clearing puts the cursor at row 1, column 1, which the row numbers expected after Ask count
    // from. Tests that need another start call AskInteger directly.
    console_.screen().Clear();
    return console_.AskInteger(kPrompt);
  }
  // Rows 1 to `count`, trailing blanks dropped.
  std::vector<std::string> Rows(int count) {
    std::vector<std::string> rows;
    for (int row = 1; row <= count; ++row) rows.push_back(console_.screen().RowText(row));
    return rows;
  }
  Screen& screen() { return console_.screen(); }

  // Has to stand before console_: members are built in this order, and console_ is initialised
  // from fake_.platform.
  FakePlatform fake_;
  Console console_{fake_.platform, ConsoleOptions{}};
};

TEST_F(PromptTest, PromptAndReplyOnOneRow) {
  struct Case {
    std::string reply;
    std::int32_t value;
  };
  // Halves round to the even neighbour, 2.5 to 2 and 3.5 to 4, and an empty reply counts as 0. The
  // value does not change the row: the reply stays as typed.
  const std::vector<Case> cases = {
      {"52", 52},  {" +52 ", 52}, {"5 2", 52},
      {"52&", 52}, {"", 0},       {"2.5", 2},
      {"3.5", 4},  {"1E3", 1000}, {"-2147483648", INT32_MIN},
  };
  for (const Case& c : cases) {
    fake_.keyboard.Type(c.reply + "\r");
    EXPECT_EQ(Ask(), c.value) << "reply [" << c.reply << "]";
    EXPECT_EQ(Rows(3), (std::vector<std::string>{Shown("How many digits? " + c.reply), "", ""}))
        << "reply [" << c.reply << "]";
    EXPECT_EQ(screen().row(), 2) << "reply [" << c.reply << "]";
    EXPECT_EQ(screen().column(), 1) << "reply [" << c.reply << "]";
  }
}

TEST_F(PromptTest, PromptInTheCurrentColour) {
  fake_.keyboard.Type("52\r");
  Ask();
  for (int column = 1; column <= 19; ++column) {
    EXPECT_EQ(screen().cell(1, column).colour, Screen::kWhite) << "column " << column;
  }
}

TEST_F(PromptTest, RetryDialogueShownRowByRow) {
  struct Case {
    std::string reply;
    std::string message;  // empty: none
  };
  const std::vector<Case> cases = {
      {"12abc", ""},
      {"5,6", ""},
      {"abc", ""},
      {"3000000000", "Overflow"},
      {"2147483647.6", "Overflow"},
      {"1E400", "Overflow"},
      {"70000%", "Type mismatch"},
      {"1.5&", "Type mismatch"},
  };
  for (const Case& c : cases) {
    fake_.keyboard.Type(c.reply + "\r52\r");
    EXPECT_EQ(Ask(), 52) << "reply [" << c.reply << "]";
    // The last entry is the empty row where the cursor ends, so the size of the list is also its
    // row: 5 without a message, 6 with one.
    std::vector<std::string> expected = {"How many digits? " + c.reply, ""};
    if (!c.message.empty()) expected.push_back(c.message);
    expected.insert(expected.end(), {"Redo from start", "How many digits? 52", ""});
    EXPECT_EQ(Rows(static_cast<int>(expected.size())), expected) << "reply [" << c.reply << "]";
    EXPECT_EQ(screen().row(), static_cast<int>(expected.size())) << "reply [" << c.reply << "]";
  }
}

TEST_F(PromptTest, GivenReplyIsShownAsTypedAndNoKeyIsRead) {
  fake_.keyboard.Type("99\r");
  console_.screen().Clear();
  // The tab takes one blank cell, hence two blanks after the question mark. The queued "99" shows
  // that a given reply is used before the keyboard: keys_read stays 0.
  EXPECT_EQ(console_.AskInteger(kPrompt, "\t1 000"), 1000);
  EXPECT_EQ(Rows(2), (std::vector<std::string>{"How many digits?  1 000", ""}));
  EXPECT_EQ(screen().row(), 2);
  EXPECT_EQ(screen().column(), 1);
  EXPECT_EQ(fake_.keyboard.keys_read, 0);
}

TEST_F(PromptTest, GivenReplyThatIsRefusedLeadsToTheRetryDialogueAndTheKeyboard) {
  fake_.keyboard.Type("52\r");
  console_.screen().Clear();
  EXPECT_EQ(console_.AskInteger(kPrompt, "1E400"), 52);
  EXPECT_EQ(Rows(6), (std::vector<std::string>{"How many digits? 1E400", "", "Overflow",
                                               "Redo from start", "How many digits? 52", ""}));
}

TEST_F(PromptTest, RetriesAgainAndAgain) {
  fake_.keyboard.Type("x\r1E400\r52\r");
  EXPECT_EQ(Ask(), 52);
  EXPECT_EQ(Rows(9), (std::vector<std::string>{"How many digits? x", "", "Redo from start",
                                               "How many digits? 1E400", "", "Overflow",
                                               "Redo from start", "How many digits? 52", ""}));
}

TEST_F(PromptTest, RetryDialogueScrollsAtTheBottom) {
  screen().Clear();
  screen().Locate(23, 1);
  fake_.keyboard.Type("1E400\r52\r");
  // Ask would clear the screen and lose the start on row 23. The first reply's line end goes from
  // row 23 to 24 without a scroll; the four after it each scroll, so row 23 ends as row 19.
  EXPECT_EQ(console_.AskInteger(kPrompt), 52);
  // Four line ends from row 24 have moved everything up four rows.
  EXPECT_EQ(screen().RowText(19), "How many digits? 1E400");
  EXPECT_EQ(screen().RowText(20), "");
  EXPECT_EQ(screen().RowText(21), "Overflow");
  EXPECT_EQ(screen().RowText(22), "Redo from start");
  EXPECT_EQ(screen().RowText(23), "How many digits? 52");
  EXPECT_EQ(screen().RowText(24), "");
  EXPECT_EQ(screen().row(), 24);
  EXPECT_EQ(fake_.display.scrolls, 4);
}

TEST_F(PromptTest, EditedReplyIsWhatIsRead) {
  // Ctrl+U (\x15) drops all of "12abc" and \x7f takes back the 3, which leaves "5" and "2". The
  // literals are split because a hex escape would take the following digits as its own.
  fake_.keyboard.Type(
      "12abc\x15"
      "53\x7f"
      "2\r");
  EXPECT_EQ(Ask(), 52);
  EXPECT_EQ(Rows(2), (std::vector<std::string>{"How many digits? 52", ""}));
}

TEST_F(PromptTest, AStrayCharacterInTheReplyGivesRedoFromStart) {
  const std::string stray(1, static_cast<char>(LineEditor::kStrayCharacterCell));
  struct Case {
    std::string reply;
    std::string shown;
  };
  // A character of several UTF-8 bytes takes one stray cell, not one for each byte: \xe2\x98\xbb
  // is a single cell before "52". The reply with \0 needs its length given, as a plain literal
  // would end at that byte.
  const Case cases[] = {
      {"5\xc3\xa9"
       "2",
       "5" + stray + "2"},
      {"\xe2\x98\xbb"
       "52",
       stray + "52"},
      {std::string("5\0 2", 4), "5" + stray + " 2"},
      {"5\x01 2", "5" + stray + " 2"},
      {"\xef\xbc\x95\xef\xbc\x92", stray + stray},
      {"\xc3\xa9", stray},
  };
  for (const bool interactive : {true, false}) {
    for (const Case& c : cases) {
      FakePlatform fake(interactive, interactive);
      Console console(fake.platform, ConsoleOptions{});
      fake.keyboard.Type(c.reply + "\r52\r");
      EXPECT_EQ(console.AskInteger(kPrompt), 52) << c.shown;
      EXPECT_EQ(console.screen().RowText(1), "How many digits? " + c.shown);
      EXPECT_EQ(console.screen().RowText(2), "");
      EXPECT_EQ(console.screen().RowText(3), "Redo from start") << c.shown;
      EXPECT_EQ(console.screen().RowText(4), "How many digits? 52");
    }
  }
}

TEST_F(PromptTest, ReplyThatWrapsPastColumn80) {
  // 83 characters after 17 of prompt make 100: the 5 lands in column 80 and 20 blanks fill the
  // start of row 2.
  const std::string reply = std::string(62, ' ') + "5" + std::string(20, ' ');
  fake_.keyboard.Type(reply + "\r");
  EXPECT_EQ(Ask(), 5);
  EXPECT_EQ(screen().RowText(1), "How many digits? " + std::string(62, ' ') + "5");
  EXPECT_EQ(screen().row(), 3) << "the reply's line end follows its second row";
}

TEST_F(PromptTest, ReplyOfExactlyOneRowLeavesNoEmptyRow) {
  // 17 characters of prompt and 63 of reply fill row 1 to column 80.
  const std::string reply = std::string(62, '0') + "7";
  fake_.keyboard.Type(reply + "\r");
  EXPECT_EQ(Ask(), 7);
  EXPECT_EQ(screen().RowText(1).size(), 80u);
  // The wrap after column 80 is still pending when the line ends, so the cursor goes to row 2, not
  // 3.
  EXPECT_EQ(screen().row(), 2);
  EXPECT_EQ(screen().column(), 1);
}

TEST_F(PromptTest, ScreenShownBeforeEveryKeyWait) {
  fake_.keyboard.Type("52\r");
  Ask();
  EXPECT_EQ(fake_.display.key_waits, 3) << "before each of the three keys";
}

TEST_F(PromptTest, RequestWhileWaitingRunsTheBreakCheck) {
  fake_.keyboard.Type("5");
  // Queued between the two digits, so it arrives while the prompt waits for the 2; the 5 is
  // already on the screen and stays unprinted.
  fake_.keyboard.RequestWhileWaiting(KeyRequests{.echo_toggles = 1});
  fake_.keyboard.Type("2\r");
  EXPECT_EQ(Ask(), 52);
  EXPECT_TRUE(screen().echo());
  EXPECT_EQ(fake_.printer.printed, "2\r\n") << "the echo starts with the key after the request";
}

TEST_F(PromptTest, BreakWhileWaitingLeavesTheCursorAfterTheReply) {
  fake_.keyboard.Type("5");
  fake_.keyboard.RequestWhileWaiting(KeyRequests{.break_requested = true});
  fake_.keyboard.Type("2\r");
  // The break leaves AskInteger before the 2 is shown, and ReportBreak writes from the cursor,
  // directly after the 5.
  EXPECT_THROW(Ask(), BreakRequest);
  console_.ReportBreak();
  EXPECT_EQ(screen().RowText(1), "How many digits? 5*Break*");
}

TEST_F(PromptTest, InputEndingDuringTheReplyEndsIt) {
  fake_.keyboard.Type("52");
  EXPECT_EQ(Ask(), 52);
}

// Ctrl+D (\x04) counts as the end of input while the reply holds no characters, also when typed
// ones were taken back. After a retry the prompt stands on row 4, below "abc", an empty row and
// "Redo from start".
TEST_F(PromptTest, CtrlDBeforeAnyCharacterOfTheReplyIsTheEndOfInput) {
  const struct {
    const char* name;
    std::string keys;
    int prompt_row;  // where the unanswered prompt stands; the report comes below it
  } cases[] = {
      {"first key", "\x04", 1},
      {"after a retry", "abc\r\x04", 4},
      {"after the reply was taken back", "12\x7f\x7f\x04", 1},
      {"after Ctrl+U", "12\x15\x04", 1},
      {"typed ahead keys after it are not read",
       "\x04"
       "52\r",
       1},
  };
  for (const auto& c : cases) {
    FakePlatform fake(true, true);
    Console console(fake.platform, ConsoleOptions{});
    fake.keyboard.Type(c.keys);
    try {
      console.AskInteger(kPrompt);
      ADD_FAILURE() << c.name << ": a value was read";
    } catch (const FatalError& error) {
      EXPECT_STREQ(error.what(), "Input past end of file") << c.name;
      console.ReportFatal(error);
    }
    EXPECT_EQ(console.screen().RowText(c.prompt_row), "How many digits?") << c.name;
    EXPECT_TRUE(console.screen()
                    .RowText(c.prompt_row + 1)
                    .starts_with("Input past end of file in module ZELMAR_B at "))
        << c.name << ": " << console.screen().RowText(c.prompt_row + 1);
  }
}

TEST_F(PromptTest, CtrlDLaterInTheReplyOrPipedIsAStrayCharacter) {
  const std::string stray(1, static_cast<char>(LineEditor::kStrayCharacterCell));
  const struct {
    const char* name;
    bool interactive;
    std::string reply;
    std::string shown;
  } cases[] = {
      {"typed after a digit", true, "5\x04", "5" + stray},
      {"typed between digits", true,
       "5\x04"
       "2",
       "5" + stray + "2"},
      {"piped, first on the line", false,
       "\x04"
       "52",
       stray + "52"},
  };
  for (const auto& c : cases) {
    FakePlatform fake(c.interactive, c.interactive);
    Console console(fake.platform, ConsoleOptions{});
    fake.keyboard.Type(c.reply + "\r7\r");
    EXPECT_EQ(console.AskInteger(kPrompt), 7) << c.name;
    EXPECT_EQ(console.screen().RowText(1), "How many digits? " + c.shown) << c.name;
    EXPECT_EQ(console.screen().RowText(3), "Redo from start") << c.name;
  }
}

// Runs the same fixture with input that is not a terminal: replies come as whole lines, and
// running out of lines is a FatalError.
class StreamPromptTest : public PromptTest {
 protected:
  StreamPromptTest() : PromptTest(false) {}

  // Asks, expecting the input to end before a reply; makes the fatal-error report.
  void AskPastTheEnd() {
    try {
      Ask();
      ADD_FAILURE() << "a value was read";
    } catch (const FatalError& error) {
      EXPECT_STREQ(error.what(), "Input past end of file");
      console_.ReportFatal(error);
    }
  }
};

TEST_F(StreamPromptTest, ReplyIsTheNextLineShownAsIfTyped) {
  // \r\n must count as one line end. A left-over \n would be an empty reply, which reads as 0 and
  // would answer the second prompt in place of 52.
  fake_.keyboard.Type("12abc\r\n52\r\n");
  EXPECT_EQ(Ask(), 52);
  EXPECT_EQ(Rows(5), (std::vector<std::string>{"How many digits? 12abc", "", "Redo from start",
                                               "How many digits? 52", ""}));
}

TEST_F(StreamPromptTest, LineFeedOnlyLines) {
  fake_.keyboard.Type("abc\n-7\n");
  EXPECT_EQ(Ask(), -7);
}

TEST_F(StreamPromptTest, OverLongLineKeepsItsFirst255Characters) {
  // The 9 is character 255, the last one kept, so the x's that would force a retry are gone. 17 +
  // 255 = 272 cells fill three rows and 32 cells of row 4.
  fake_.keyboard.Type(std::string(254, ' ') + "9" + std::string(100, 'x') + "\n");
  EXPECT_EQ(Ask(), 9);
  EXPECT_EQ(screen().RowText(4), std::string(31, ' ') + "9");
  EXPECT_EQ(screen().row(), 5);
}

TEST_F(StreamPromptTest, RestOfAnOverLongLineIsDropped) {
  // The 45 characters past the limit must not turn into the next reply; the second prompt reads
  // 52. The kept 255 end on row 4, and row 5 is the empty one.
  fake_.keyboard.Type(std::string(300, 'x') + "\n52\n");
  EXPECT_EQ(Ask(), 52);
  EXPECT_EQ(screen().RowText(5), "");
  EXPECT_EQ(screen().RowText(6), "Redo from start");
  EXPECT_EQ(screen().RowText(7), "How many digits? 52");
}

TEST_F(StreamPromptTest, LastLineWithoutLineEnd) {
  fake_.keyboard.Type("abc\r\n52");
  EXPECT_EQ(Ask(), 52);
  EXPECT_EQ(screen().RowText(4), "How many digits? 52");
}

TEST_F(StreamPromptTest, ScreenShownOncePerLine) {
  fake_.keyboard.Type("abc\n52\n");
  Ask();
  // One wait for a line, against one for a key at a terminal.
  EXPECT_EQ(fake_.display.key_waits, 2);
}

TEST_F(StreamPromptTest, EndOfInputBeforeAnyLine) {
  AskPastTheEnd();
  EXPECT_EQ(screen().RowText(1), "How many digits?");
  EXPECT_TRUE(screen().RowText(2).starts_with("Input past end of file in module ZELMAR_B at "))
      << screen().RowText(2);
  EXPECT_EQ(screen().RowText(3), "") << "no closing prompt for a stream";
}

TEST_F(StreamPromptTest, EndOfInputAfterARetry) {
  fake_.keyboard.Type("abc\r\n");
  AskPastTheEnd();
  EXPECT_EQ(screen().RowText(4), "How many digits?");
  EXPECT_TRUE(screen().RowText(5).starts_with("Input past end of file in module ZELMAR_B at "))
      << screen().RowText(5);
}

}  // namespace
}  // namespace zelmar::testing
