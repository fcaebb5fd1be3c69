/*
 * Drives a Screen whose display is a TranscriptRenderer and compares the plain text that comes
 * out. Rows are held back so that later writes can still change them, and reach the sink when they
 * scroll out, when the screen is cleared, when text is written above them, or at Finish. In the
 * dumb-terminal variant the cursor's row also goes out at a key wait, unfinished, and is completed
 * later. Tests read the sink directly to see what is out early, and through Finished() to see the
 * whole.
 */
#include "platform/terminal/transcript_renderer.h"

#include <gtest/gtest.h>

#include <string>

#include "console/prompt.h"
#include "console/screen.h"
#include "tests/platform/renderer_fixture.h"
#include "tests/support/fake_platform.h"

namespace zelmar::testing {
namespace {

constexpr const char* kDigitLine =
    " 141592653589 793238462643 383279502884 197169399375 105820974944  : 60";

class TranscriptTest : public ::testing::Test {
 protected:
  explicit TranscriptTest(bool dumb_terminal = false)
      : renderer(output.out, {false, dumb_terminal, output.Clock()}) {}

  /// The dialogue of the prompt with `keys` as typed (or as the input's bytes).
  void Ask(std::string_view keys, bool interactive) {
    FakeKeyboard keyboard(interactive);
    keyboard.Type(keys);
    AskForInteger(screen, keyboard, "How many digits", [] {});
  }

  /// Four spinner steps and the done mark of phase 1, as the driver makes them.
  void ProgressRow() {
    // Each step goes back to row 2, column 1 and overwrites the glyph before it, so the row holds
    // one glyph at a time and the done mark is the last.
    for (unsigned char glyph : {'|', '/', '-', '\\'}) {
      screen.Locate(2, 1);
      screen.Put(glyph);
      screen.EndLine();
    }
    screen.Locate(2, 1);
    screen.SetColour(Screen::kBrightWhite);
    screen.Put(2);
    screen.EndLine();
    screen.SetColour(Screen::kWhite);
  }

  std::string Finished() {
    renderer.Finish();
    std::string all = output.sink.All();
    EXPECT_EQ(all.find('\x1b'), std::string::npos) << "no control sequence in a transcript";
    return all;
  }

  // The order of the members matters: the renderer is built from the output's stream and clock,
  // and the screen from the renderer and the printer.
  RendererOutput output;
  TranscriptRenderer renderer;
  FakePrinter printer;
  Screen screen{renderer, printer};
};

class DumbTerminalTest : public TranscriptTest {
 protected:
  DumbTerminalTest() : TranscriptTest(true) {}
};

TEST_F(TranscriptTest, EveryLineOnceInOrderAsItScrollsOutAndAtTheEnd) {
  screen.Clear();
  std::string expected;
  for (int line = 1; line <= 30; ++line) {
    // The trailing blanks are missing from the expected text, since a finished row ends at its
    // last non-blank character.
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
  EXPECT_EQ(Finished(), "first\n\nthird\n");
}

TEST_F(TranscriptTest, RetryDialogueStaysOnRecordUnderTheProgressRowAndTheResult) {
  screen.Clear();
  Ask("12abc\n52\n", false);
  ProgressRow();
  screen.Locate(3, 1);
  // These eight characters cover "Redo fro" in row 3 and leave "m start" standing, hence the odd
  // line in the expected text.
  screen.WriteText("pi = 3+.");
  screen.EndLine();
  screen.WriteText(kDigitLine);
  screen.EndLine();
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
  // Row 3 is touched and blank again, so row 2 is still the lowest with text. Writing in row 1
  // must first record both rows, and the end then repeats them from the changed row down.
  screen.Put('x');
  screen.EraseBack();
  screen.Locate(1, 1);
  screen.WriteText("FIRST");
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
  // The literal is split because "\x7f2" would be read as one longer hex escape.
  Ask("59\x7f"
      "2\r",
      true);
  ProgressRow();
  EXPECT_EQ(Finished(), "How many digits? 59\b \b2\n*\n");
}

TEST_F(DumbTerminalTest, PromptIsShownAsItStandsBeforeTheFirstKey) {
  screen.Clear();
  screen.WriteText("How many digits? ");
  screen.display().BeforeKeyWait();
  // The blank after the question mark stays here, unlike in a finished row, because the reply is
  // to follow it.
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
  EXPECT_EQ(Finished(), "How many digits? 1*Break*\nHit any key to return to system\n");
}

}  // namespace
}  // namespace zelmar::testing
