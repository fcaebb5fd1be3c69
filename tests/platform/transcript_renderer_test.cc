/*
 * Checks the plain-text record of a session, written without control sequences to a file, a dumb
 * terminal or a window too small for the console. Text goes through the same screen model as on a
 * full terminal, but the renderer emits whole rows: when they scroll out, when the screen is
 * cleared or rewritten higher up, and at the end. A file gets nothing for a key wait, while a dumb
 * terminal is shown the row as it stands, which later output completes. In a window of known width
 * the row under work is also repeated after a carriage return at clock-driven flushes. Finish must
 * come last, as it writes the rows still held back.
 */
#include "platform/terminal/transcript_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "console/prompt.h"
#include "console/screen.h"
#include "tests/platform/renderer_fixture.h"
#include "tests/support/fake_platform.h"

namespace zelmar::testing {
namespace {

// The line is 71 characters long, so it fits windows of 79 and 100 columns but not one of 40.
constexpr const char* kDigitLine =
    " 141592653589 793238462643 383279502884 197169399375 105820974944  : 60";

class TranscriptTest : public ::testing::Test {
 protected:
  // The defaults describe a file: no dumb terminal, and 0 columns for a width that is unknown. The
  // renderer may use output here because that member is declared first.
  explicit TranscriptTest(bool dumb_terminal = false, int window_columns = 0)
      : renderer(output.out, {false, dumb_terminal, output.Clock(), window_columns}) {}

  /// The dialogue of the prompt with `keys` as typed (or as the input's bytes).
  void Ask(std::string_view keys, bool interactive) {
    FakeKeyboard keyboard(interactive);
    keyboard.Type(keys);
    AskForInteger(screen, keyboard, "How many digits", [] {});
  }

  /// Four spinner steps and the done mark of `phase`, as the driver makes them, the clock moving
  /// on `ms_per_step` before each.
  void ProgressRow(int phase = 1, int ms_per_step = 0) {
    for (unsigned char glyph : {'|', '/', '-', '\\'}) {
      // With 0 ms a step no flush falls due, so only the done mark is left in the row; with 20 ms
      // each step is due for one.
      output.now += ms_per_step;
      screen.Locate(2, phase);
      screen.Put(glyph);
      screen.EndLine();
    }
    output.now += ms_per_step;
    screen.Locate(2, phase);
    screen.SetColour(Screen::kBrightWhite);
    screen.Put(2);
    screen.EndLine();
    screen.SetColour(Screen::kWhite);
  }

  std::string Finished() {
    // Finish writes the rows still held back, so this is called once, after all drawing. EXPECT is
    // used because ASSERT cannot return from a function that yields a value.
    renderer.Finish();
    std::string all = output.sink.All();
    EXPECT_EQ(all.find('\x1b'), std::string::npos) << "no control sequence in a transcript";
    return all;
  }

  RendererOutput output;
  TranscriptRenderer renderer;
  FakePrinter printer;
  Screen screen{renderer, printer};
};

class DumbTerminalTest : public TranscriptTest {
 protected:
  // The window width stays 0, so rows are shown at key waits but the progress row is not repeated
  // at flushes.
  DumbTerminalTest() : TranscriptTest(true) {}
};

/// A window too small for the console, 40 columns wide.
class SmallWindowTest : public TranscriptTest {
 protected:
  SmallWindowTest() : TranscriptTest(true, 40) {}
};

/// The lines a terminal window shows of `bytes`, with carriage return, backspace and line feed
/// as a terminal takes them; lines longer than the window are kept whole, as its wrapping
/// would show them.
std::vector<std::string> WindowLines(const std::string& bytes) {
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (const char byte : bytes) {
    // The reference is taken anew for each byte because adding a line may move the strings.
    std::string& line = lines.back();
    if (byte == '\r') {
      column = 0;
    } else if (byte == '\b') {
      // Backspace only moves the cursor: for "59\b \b2" the blank overwrites the 9, the second
      // backspace returns to it and the 2 takes its place, which leaves "52".
      if (column > 0) --column;
    } else if (byte == '\n') {
      lines.emplace_back();
      column = 0;
    } else {
      // The column never passes the end of the line, since carriage return and backspace only
      // lower it, so a byte either extends the line by one or overwrites.
      if (column == line.size())
        line.push_back(byte);
      else
        line[column] = byte;
      ++column;
    }
  }
  // A final line feed opens a line that holds nothing; it is not counted as a line of the window.
  if (lines.back().empty()) lines.pop_back();
  // For a line of blanks or an empty one, find_last_not_of gives npos, and npos + 1 is 0, so the
  // whole line is erased.
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  return lines;
}

TEST_F(TranscriptTest, EveryLineOnceInOrderAsItScrollsOutAndAtTheEnd) {
  screen.Clear();
  std::string expected;
  for (int line = 1; line <= 30; ++line) {
    screen.WriteText("line " + std::to_string(line) + "   ");
    screen.EndLine();
    expected += "line " + std::to_string(line) + "\n";
  }
  renderer.Flush();
  EXPECT_EQ(output.sink.All(), expected.substr(0, expected.find("line 8\n")))
      << "the rows that scrolled out are written before the end";
  EXPECT_EQ(Finished(), expected);
}

TEST_F(TranscriptTest, EndStopsAtTheLastRowHoldingAnything) {
  screen.Clear();
  screen.WriteText("first");
  screen.EndLine();
  screen.EndLine();
  screen.WriteText("third");
  screen.EndLine();
  screen.EndLine();
  // The empty row between two written ones is kept as a blank line, while the empty rows after the
  // last text are dropped.
  EXPECT_EQ(Finished(), "first\n\nthird\n");
}

TEST_F(TranscriptTest, RetryDialogueStaysOnRecordUnderTheProgressRowAndTheResult) {
  screen.Clear();
  Ask("12abc\n52\n", false);
  ProgressRow();
  screen.Locate(3, 1);
  screen.WriteText("pi = 3+.");
  screen.EndLine();
  screen.WriteText(kDigitLine);
  screen.EndLine();
  // The progress row goes back to row 2, above rows already written, so the dialogue is put on
  // record first. "pi = 3+." then covers only eight characters of "Redo from start" and leaves "m
  // start", and the digit line covers the second prompt completely.
  EXPECT_EQ(Finished(), std::string("How many digits? 12abc\n"
                                    "\n"
                                    "Redo from start\n"
                                    "How many digits? 52\n"
                                    "*\n"
                                    "pi = 3+.m start\n") +
                            kDigitLine + "\n");
}

TEST_F(TranscriptTest, ARowEmptiedAgainDoesNotHideTheWrittenRowsAboveIt) {
  screen.Clear();
  screen.WriteText("first");
  screen.EndLine();
  screen.WriteText("second");
  screen.EndLine();
  screen.Put('x');
  screen.EraseBack();
  screen.Locate(1, 1);
  screen.WriteText("FIRST");
  // Rewriting row 1 first records both rows as they were; from the changed row down they are then
  // written again, which is why "second" appears twice. The emptied row 3 must not be taken as the
  // end of the screen.
  EXPECT_EQ(Finished(), "first\nsecond\nFIRST\nsecond\n");
}

TEST_F(TranscriptTest, SpinnerShowsOnlyItsLastState) {
  screen.Clear();
  Ask("52\n", false);
  ProgressRow();
  EXPECT_EQ(Finished(), "How many digits? 52\n*\n");
}

TEST_F(TranscriptTest, KeyWaitsShowNothingInAFile) {
  screen.Clear();
  screen.WriteText("How many digits? ");
  screen.display().BeforeKeyWait();
  EXPECT_EQ(output.sink.All(), "");
  // The blank after the question mark is dropped in the record, though a dumb terminal is shown it
  // at a key wait.
  EXPECT_EQ(Finished(), "How many digits?\n");
}

TEST_F(TranscriptTest, ClearPutsTheScreenOnRecordFirst) {
  screen.Clear();
  screen.WriteText("before");
  screen.Clear();
  screen.WriteText("after");
  EXPECT_EQ(Finished(), "before\nafter\n");
}

TEST_F(TranscriptTest, DoneMarkIsU263BWithUtf8) {
  RendererOutput utf8;
  TranscriptRenderer renderer8(utf8.out, {true, false, utf8.Clock()});
  Screen screen8(renderer8, printer);
  screen8.Clear();
  screen8.Put(2);
  renderer8.Finish();
  EXPECT_EQ(utf8.sink.All(), "\u263B\n");
}

TEST_F(DumbTerminalTest, RowUnderTheCursorIsShownAtKeyWaitsAndCompletedLater) {
  screen.Clear();
  // The literal is split because a hex escape takes every hex digit that follows: "\x7f2" would be
  // read as one character.
  Ask("59\x7f"
      "2\r",
      true);
  ProgressRow();
  // The erased 9 was already shown at a key wait, so it is taken back with backspace, blank,
  // backspace; the line end then completes the row without repeating it.
  EXPECT_EQ(Finished(), "How many digits? 59\b \b2\n*\n");
}

TEST_F(DumbTerminalTest, PromptIsShownAsItStandsBeforeTheFirstKey) {
  screen.Clear();
  screen.WriteText("How many digits? ");
  screen.display().BeforeKeyWait();
  EXPECT_EQ(output.sink.All(), "How many digits? ");
}

TEST_F(DumbTerminalTest, RetryDialogueCompletesTheShownRowWithoutRepeatingIt) {
  screen.Clear();
  Ask("x\r52\r", true);
  EXPECT_EQ(Finished(), "How many digits? x\n\nRedo from start\nHow many digits? 52\n");
}

TEST_F(DumbTerminalTest, ClosingPromptAfterABreakAtThePrompt) {
  screen.Clear();
  screen.WriteText("How many digits? 1");
  screen.display().BeforeKeyWait();
  screen.WriteText("*Break*");
  screen.EndLine();
  screen.WriteText("Hit any key to return to system");
  screen.display().BeforeKeyWait();
  screen.EndLine();
  // Each row was shown up to a key wait, so only what came after it is added: "*Break*" and a line
  // feed, then a line feed alone.
  EXPECT_EQ(Finished(), "How many digits? 1*Break*\nHit any key to return to system\n");
}

TEST_F(SmallWindowTest, ProgressRowTurnsAtEachFlushAndIsCompletedNotRepeated) {
  screen.Clear();
  Ask("52\r", true);
  ProgressRow(1, 20);
  EXPECT_EQ(output.sink.All(), "How many digits? 52\n\r|\r/\r-\r\\\r*")
      << "the prompt's row completed, then the progress row again at each flush";
  ProgressRow(2, 20);
  // Each flush returns to the start of the row and writes it whole, so phase 2 repeats the first
  // mark in "\r*|". The end adds only the line feed, as the last "**" is already shown.
  EXPECT_EQ(Finished(), "How many digits? 52\n\r|\r/\r-\r\\\r*\r*|\r*/\r*-\r*\\\r**\n");
}

TEST_F(SmallWindowTest, EachFlushShowsTheWindowTheProgressRowAsTheModelHasIt) {
  screen.Clear();
  Ask("52\r", true);
  for (int phase = 1; phase <= 4; ++phase) {
    for (int step = 0; step < 9; ++step) {
      const std::size_t writes_before = output.sink.writes.size();
      output.now += 20;
      screen.Locate(2, phase);
      screen.Put(static_cast<unsigned char>("|/-\\"[step % 4]));
      screen.EndLine();
      // The clock moves a full 20 ms before each step, so each step must give exactly one write.
      ASSERT_EQ(output.sink.writes.size(), writes_before + 1) << "phase " << phase;
      const std::vector<std::string> shown = WindowLines(output.sink.All());
      ASSERT_EQ(shown.size(), 2u);
      EXPECT_EQ(shown[0], "How many digits? 52");
      std::string progress = screen.RowText(2);
      std::replace(progress.begin(), progress.end(), '\x02', '*');  // the done mark without UTF-8
      EXPECT_EQ(shown[1], progress) << "phase " << phase << " step " << step;
    }
    // The clock stands still here, so the mark is not sent now but with the next phase's first
    // flush: phase 3 then begins with "**|".
    ProgressRow(phase, 0);
  }
}

TEST(SmallWindowWidthTest, RowUnderWorkIsShownAtAFlushOnlyWhereItFitsTheWindow) {
  struct Case {
    const char* name;
    int window_columns;
    std::string row;
    bool shown;
  };
  const Case cases[] = {
      {"a short row in a narrow window", 40, "|", true},
      {"one column to spare", 20, "How many digits? 52", true},
      {"as wide as the window", 19, "How many digits? 52", false},
      {"wider than the window", 10, "How many digits? 52", false},
      {"a digit line in a short but wide window", 100, kDigitLine, true},
      {"a file or a terminal of unknown width", 0, "|", false},
  };
  // The prompt row has 19 characters: it is shown in 20 columns but not in 19. A row that fills
  // the window can leave the cursor on the next line, where a carriage return no longer reaches
  // the row's start.
  for (const Case& c : cases) {
    RendererOutput output;
    FakePrinter printer;
    TranscriptRenderer renderer(output.out, {false, true, output.Clock(), c.window_columns});
    Screen screen(renderer, printer);
    screen.Clear();
    screen.WriteText(c.row);
    // The time is moved before the line end, so the flush falls due with the whole row already in
    // the model.
    output.now += 20;
    screen.EndLine();
    EXPECT_EQ(output.sink.All(), c.shown ? "\r" + c.row : "") << c.name;
    renderer.Finish();
    // Shown early or not, the row must be on record exactly once at the end.
    EXPECT_EQ(WindowLines(output.sink.All()), std::vector<std::string>{c.row}) << c.name;
  }
}

TEST(SmallWindowWidthTest, WindowKeepsTheSameRecordAsAFileWhateverItsWidth) {
  // A whole run as the screen model makes it: the dialogue with a retry, four phases of
  // spinner steps, the digit block scrolling the progress row out, the report; the clock moving
  // 9 ms at every line end.
  const auto run = [](Screen& screen, std::int64_t& now) {
    screen.Clear();
    screen.WriteText("How many digits? x");
    screen.EndLine();
    screen.EndLine();
    screen.WriteText("Redo from start");
    screen.EndLine();
    screen.WriteText("How many digits? 52");
    screen.EndLine();
    for (int phase = 1; phase <= 4; ++phase) {
      for (int step = 0; step < 30; ++step) {
        now += 9;
        screen.Locate(2, phase);
        screen.Put(static_cast<unsigned char>("|/-\\"[step % 4]));
        screen.EndLine();
      }
      screen.Locate(2, phase);
      screen.Put(2);
      screen.EndLine();
    }
    for (int line = 1; line <= 30; ++line) {
      now += 9;
      screen.WriteText(kDigitLine);
      screen.EndLine();
    }
    screen.WriteText("(Look in C:\\PI.TXT for full readout.)");
    screen.EndLine();
  };
  FakePrinter printer;
  RendererOutput file;
  TranscriptRenderer file_renderer(file.out, {false, false, file.Clock()});
  Screen file_screen(file_renderer, printer);
  run(file_screen, file.now);
  file_renderer.Finish();
  const std::vector<std::string> record = WindowLines(file.sink.All());
  // Guards the comparisons below: two records that were both empty would also be equal.
  ASSERT_GT(record.size(), 30u);

  for (const int columns : {40, 79, 100}) {
    RendererOutput window;
    TranscriptRenderer renderer(window.out, {false, true, window.Clock(), columns});
    Screen screen(renderer, printer);
    run(screen, window.now);
    renderer.Finish();
    const std::string bytes = window.sink.All();
    // At 9 ms a step, 18 ms is too early and 27 ms is due, so every third step flushes: ten times
    // in each of four phases, 40 carriage returns at least.
    EXPECT_GE(std::count(bytes.begin(), bytes.end(), '\r'), 4 * 30 / 3)
        << columns << " columns: the spinner shown as it turns";
    EXPECT_EQ(WindowLines(bytes), record) << columns << " columns";
  }
}

}  // namespace
}  // namespace zelmar::testing
