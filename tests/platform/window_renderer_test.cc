// The screen on a terminal window whose size changes (WindowRenderer) and the dialogue echoed on
// standard error while standard output carries the transcript (DialogueEcho), replayed through
// the test decoder or read as plain text.
#include "platform/terminal/window_renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "console/screen.h"
#include "platform/terminal/dialogue_echo.h"
#include "platform/terminal/transcript_renderer.h"
#include "tests/platform/renderer_fixture.h"
#include "tests/support/ecma48_decoder.h"
#include "tests/support/fake_platform.h"

namespace zelmar::testing {
namespace {

/// A question, its reply and the start of a run: the progress row and digits scrolling.
void Dialogue(Screen& screen) {
  screen.Clear();
  screen.WriteText("How many digits? 12abc");
  screen.EndLine();
  // The second line end leaves row 2 blank. RunBegins later puts its mark there, so the mark
  // overwrites none of the dialogue in rows 1, 3 and 4.
  screen.EndLine();
  screen.WriteText("Redo from start");
  screen.EndLine();
  screen.WriteText("How many digits? ");
  screen.display().BeforeKeyWait();
  screen.WriteText("5");
  screen.display().BeforeKeyWait();
  screen.WriteText("2");
  screen.display().BeforeKeyWait();
  screen.EndLine();
}

// Goes on from the screen Dialogue leaves, with the cursor at the start of row 5. From there 21
// rows are left on the screen of 25, so the 30 lines make it scroll.
void RunBegins(Screen& screen) {
  // Marks the end of the dialogue and has to come before the first Put: the echo test expects
  // nothing drawn after it to reach the echo.
  screen.display().ReplyTaken();
  screen.Locate(2, 1);
  screen.SetColour(Screen::kBrightWhite);
  screen.Put(2);
  screen.SetColour(Screen::kWhite);
  screen.Locate(5, 1);
  for (int line = 1; line <= 30; ++line) {
    screen.WriteText("digits " + std::to_string(line));
    screen.EndLine();
  }
}

/// A row's text as the terminal shows it: code 2 as the done-mark glyph.
std::string Shown(const std::string& text) {
  std::string shown;
  for (const char c : text) shown += c == '\x02' ? std::string("\u263B") : std::string(1, c);
  return shown;
}

// Looks for ESC alone, so the carriage returns that turn the spinner in a plain transcript do not
// count.
bool HasControlSequence(const std::string& bytes) {
  return bytes.find('\x1b') != std::string::npos;
}

class WindowRendererTest : public ::testing::Test {
 protected:
  /// A window of 80 columns that holds the console, or one of kNarrow columns that does not.
  std::unique_ptr<WindowRenderer> Window(bool holds_console) {
    return std::make_unique<WindowRenderer>(
        output.out, WindowRenderer::Options{true, true, output.Clock(), nullptr}, holds_console,
        holds_console ? 80 : kNarrow);
  }
  // Still wider than the longest dialogue row, "How many digits? 12abc" with its 22 characters, so
  // no row of the dialogue is too long for the small window.
  static constexpr int kNarrow = 40;

  /// The bytes written since the last call.
  std::string NewBytes() {
    std::string all = output.sink.All();
    // The sink keeps all it was ever given, so seen_ marks where the last call stopped. Tests also
    // call this for its effect alone, to skip the bytes of their setup.
    std::string fresh = all.substr(seen_);
    seen_ = all.size();
    return fresh;
  }

  // Compares glyphs, cursor and modes, but not colours. The margins and the wrap mode are part of
  // the check because drawing the console relies on a scroll region and on text that does not wrap
  // at column 80.
  void ExpectDecodedShowsModel(const Ecma48Decoder& terminal, const Screen& screen) {
    for (int row = 1; row <= Screen::kRows; ++row) {
      EXPECT_EQ(terminal.RowText(row), Shown(screen.RowText(row))) << "row " << row;
    }
    EXPECT_EQ(terminal.cursor_row, screen.row());
    EXPECT_EQ(terminal.cursor_column, screen.column());
    EXPECT_EQ(terminal.top_margin, 1);
    EXPECT_EQ(terminal.bottom_margin, CellGrid::kScrollRows);
    EXPECT_FALSE(terminal.auto_wrap);
    // The message is evaluated only when the check fails, and then front() has an element to give.
    EXPECT_TRUE(terminal.unknown.empty()) << terminal.unknown.front();
  }

  RendererOutput output;
  FakePrinter printer;
  std::size_t seen_ = 0;
};

TEST_F(WindowRendererTest, SmallWindowGetsThePlainTranscriptAndTheConsoleOnceItHoldsIt) {
  auto window = Window(false);
  Screen screen(*window, printer);
  Dialogue(screen);
  const std::string transcript = NewBytes();
  EXPECT_FALSE(HasControlSequence(transcript)) << transcript;
  // Dialogue ended its last row, yet no line feed follows "52": the transcript holds the row's end
  // back until more output or Finish completes it.
  EXPECT_EQ(transcript, "How many digits? 12abc\n\nRedo from start\nHow many digits? 52");
  EXPECT_FALSE(window->drawn());

  window->Show(true, 80);
  EXPECT_TRUE(window->drawn());
  Ecma48Decoder terminal;
  terminal.FillWith("x");  // what the transcript left in the window
  // Puts the margins at the whole window and turns wrapping on, so the checks below hold only if
  // the redraw sets both itself.
  terminal.Feed("\x1b[r\x1b[?7h");
  terminal.Feed(NewBytes());
  ExpectDecodedShowsModel(terminal, screen);

  // The same decoder goes on from the redraw, so these bytes are checked as changes on top of it
  // and not as a fresh picture.
  RunBegins(screen);
  window->Flush();
  terminal.Feed(NewBytes());
  ExpectDecodedShowsModel(terminal, screen);
}

TEST_F(WindowRendererTest, SmallWindowTurnsTheSpinnerWhileTheProgressRowFitsItsWidth) {
  auto window = Window(false);
  Screen screen(*window, printer);
  Dialogue(screen);
  NewBytes();
  // Draws one turn of the spinner in row 2, with the clock moved on by 20 first so that no two
  // turns share a time.
  const auto step = [&](char glyph) {
    output.now += 20;
    screen.Locate(2, 1);
    screen.Put(static_cast<unsigned char>(glyph));
    screen.EndLine();
  };
  step('|');
  EXPECT_EQ(NewBytes(), "\n\r|") << "the reply's row completed, the progress row shown";
  step('/');
  EXPECT_EQ(NewBytes(), "\r/");

  // The window made one column wide: the row no longer fits, and is shown when it is complete.
  window->Show(false, 1);
  step('-');
  EXPECT_EQ(NewBytes(), "");
  window->Show(false, kNarrow);
  // The '-' put while the window was too narrow is not made up for; only the newest glyph is
  // written, over the '/' still showing.
  step('\\');
  EXPECT_EQ(NewBytes(), "\r\\");
  window->Finish();
  EXPECT_EQ(NewBytes(), "\nRedo from start\nHow many digits? 52\n")
      << "the progress row completed, not repeated, then the rows still on the screen below it";
}

TEST_F(WindowRendererTest, WindowMadeSmallGivesTheConsoleUpForTheTranscriptOfItsRows) {
  auto window = Window(true);
  Screen screen(*window, printer);
  Dialogue(screen);
  window->Flush();
  NewBytes();

  window->Show(false, kNarrow);
  const std::string bytes = NewBytes();
  Ecma48Decoder terminal;
  terminal.FillWith("x");
  terminal.Feed(bytes);
  EXPECT_EQ(terminal.top_margin, 1);
  EXPECT_EQ(terminal.bottom_margin, Ecma48Decoder::kRows);
  EXPECT_TRUE(terminal.auto_wrap);
  // The window erased, then the rows down to the cursor's as plain lines.
  const std::size_t text = bytes.find("How many digits?");
  ASSERT_NE(text, std::string::npos) << bytes;
  EXPECT_FALSE(HasControlSequence(bytes.substr(text))) << bytes;
  EXPECT_EQ(bytes.substr(text), "How many digits? 12abc\n\nRedo from start\nHow many digits? 52\n");
  // Had the erase been left out, the x's to the right of the text would show here. Only row 1 is
  // compared, as the decoder's line feed keeps the column: "Redo from start" lands at column 23 of
  // row 3.
  EXPECT_EQ(terminal.RowText(1), "How many digits? 12abc");

  RunBegins(screen);
  window->Finish();
  const std::string rest = NewBytes();
  EXPECT_FALSE(HasControlSequence(rest)) << rest;
  EXPECT_NE(rest.find("digits 30\n"), std::string::npos) << rest;
}

TEST_F(WindowRendererTest, ChangeWhileTheWindowHoldsTheConsoleRedrawsItWhole) {
  auto window = Window(true);
  Screen screen(*window, printer);
  Dialogue(screen);
  RunBegins(screen);
  window->Flush();
  NewBytes();

  // Neither the width nor the answer changes, but the call must still redraw, since a resize can
  // disturb what the terminal shows.
  window->Show(true, 80);
  Ecma48Decoder terminal;
  terminal.FillWith("x");  // the terminal's own idea of the resized window
  // The cursor move comes last because setting the margins sends the cursor home. Filler, margins,
  // wrapping and cursor are now all wrong for the console, so whatever the redraw omits fails the
  // check.
  terminal.Feed("\x1b[r\x1b[?7h\x1b[3;9H");
  terminal.Feed(NewBytes());
  ExpectDecodedShowsModel(terminal, screen);
}

TEST(DialogueEchoTest, StandardOutputKeepsItsTranscriptAndTheEchoShowsTheDialogueAlone) {
  FakePrinter printer;
  RendererOutput plain;
  // A transcript renderer on its own, with the same options as the piped one below, gives the
  // bytes that the echo must not alter.
  TranscriptRenderer reference(plain.out, {true, false, plain.Clock()});
  Screen reference_screen(reference, printer);
  Dialogue(reference_screen);
  RunBegins(reference_screen);
  reference.Finish();

  RendererOutput piped;
  RendererOutput echoed;
  // The first renderer takes standard output's transcript, the second the echo. Both outputs are
  // declared before the echo, so they are destroyed after the renderers it owns.
  DialogueEcho echo(std::make_unique<TranscriptRenderer>(
                        piped.out, TranscriptRenderer::Options{true, false, piped.Clock()}),
                    std::make_unique<TranscriptRenderer>(
                        echoed.out, TranscriptRenderer::Options{true, true, echoed.Clock()}));
  Screen screen(echo, printer);
  Dialogue(screen);
  EXPECT_EQ(echoed.sink.All(), "How many digits? 12abc\n\nRedo from start\nHow many digits? 52")
      << "the reply shown as it is typed";
  RunBegins(screen);
  echo.Finish();

  EXPECT_EQ(piped.sink.All(), plain.sink.All()) << "the transcript byte for byte";
  EXPECT_EQ(echoed.sink.All(), "How many digits? 12abc\n\nRedo from start\nHow many digits? 52\n")
      << "the dialogue, its last row completed, and nothing of the run";
}

TEST(DialogueEchoTest, BreakAtThePromptCompletesTheEchoedRow) {
  FakePrinter printer;
  RendererOutput piped;
  RendererOutput echoed;
  DialogueEcho echo(std::make_unique<TranscriptRenderer>(
                        piped.out, TranscriptRenderer::Options{true, false, piped.Clock()}),
                    std::make_unique<TranscriptRenderer>(
                        echoed.out, TranscriptRenderer::Options{true, true, echoed.Clock()}));
  Screen screen(echo, printer);
  screen.Clear();
  screen.WriteText("How many digits? 1");
  screen.display().BeforeKeyWait();
  screen.WriteText("*Break*");
  // Neither EndLine nor ReplyTaken came before this, so Finish alone has to supply the line feed,
  // once in each output.
  echo.Finish();
  EXPECT_EQ(echoed.sink.All(), "How many digits? 1*Break*\n");
  EXPECT_EQ(piped.sink.All(), "How many digits? 1*Break*\n");
}

}  // namespace
}  // namespace zelmar::testing
