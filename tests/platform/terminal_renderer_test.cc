/*
 * Draws on the screen model and checks what a terminal would show for the bytes the renderer
 * produces. Data runs from Screen through TerminalRenderer into a buffered output and a recording
 * sink, and the recorded bytes are then fed to an ECMA-48 decoder whose cells, cursor, margins and
 * modes are compared with the model. Time is a counter the tests move by hand, so a flush that
 * depends on the clock happens at a known step. Bytes still in the buffer are not in the sink, so
 * a test must flush, wait for a key or let the clock run before it feeds the decoder.
 */
#include "platform/terminal/terminal_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <string>

#include "console/screen.h"
#include "tests/platform/renderer_fixture.h"
#include "tests/support/ecma48_decoder.h"
#include "tests/support/fake_platform.h"

namespace zelmar::testing {
namespace {

class TerminalRendererTest : public ::testing::Test {
 protected:
  void SetUp() override { renderer.Begin(); }

  /// Flushes and replays everything written so far on `terminal`.
  void Replay() {
    screen.display().Flush();
    // Feeds the sink's bytes from the very start, not just the new ones, so a test calls this once
    // on a fresh decoder and afterwards feeds only later writes.
    terminal.Feed(output.sink.All());
  }

  static std::string GlyphOf(unsigned char ch) {
    return ch == 2 ? "\u263B" : std::string(1, static_cast<char>(ch));
  }

  /// Every cell as the screen model holds it: the character, and the colour of a character or
  /// the background of a blank, 7 and 15 on 0 in the terminal's default colours; the cursor
  /// where the model shows it.
  void ExpectTerminalShowsScreen() { ExpectShows(terminal, screen); }

  // A wrong glyph ends the comparison at that cell, since ASSERT returns from this function, but
  // the calling test goes on. Wrong colours are reported for each cell.
  static void ExpectShows(const Ecma48Decoder& terminal, const Screen& screen) {
    for (int row = 1; row <= Screen::kRows; ++row) {
      for (int column = 1; column <= Screen::kColumns; ++column) {
        const Screen::Cell& want = screen.cell(row, column);
        const Ecma48Decoder::Cell& got = terminal.cell(row, column);
        ASSERT_EQ(got.glyph, GlyphOf(want.ch)) << "row " << row << " column " << column;
        const int got_colour = got.pen.Attribute();
        // The foreground of a blank cannot be seen, so only the background bits 0x70 are compared
        // and the renderer is free to leave the foreground as it was.
        if (want.ch == ' ') {
          EXPECT_EQ(got_colour & 0x70, want.colour & 0x70) << "row " << row << " col " << column;
        } else {
          EXPECT_EQ(got_colour, want.colour) << "row " << row << " column " << column;
        }
        // The mask drops the bright bit 0x08, so 0x07 and 0x0F both match. These cells must use
        // the terminal's default colours, not an explicit white on black.
        if ((want.colour & 0x77) == Screen::kWhite) {
          EXPECT_TRUE(got.pen.DefaultColours()) << "row " << row << " column " << column;
        }
      }
    }
    EXPECT_EQ(terminal.cursor_row, screen.row());
    // After a character in column 80 the model's column may stand past the edge, while a
    // terminal's cursor stays in its last column.
    EXPECT_EQ(terminal.cursor_column, std::min(screen.column(), Screen::kColumns));
    // The streamed part is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(terminal.unknown.empty()) << terminal.unknown.front();
  }

  // Leaves the cursor at the start of row 3, below the glyph, as the driver's progress display
  // does between steps.
  void SpinnerStep(unsigned char glyph) {
    screen.Locate(2, 1);
    screen.Put(glyph);
    screen.EndLine();
  }

  // The order of these members matters: the renderer is built on output and last_row, and the
  // screen on the renderer and the printer, so each must be constructed before its users and
  // destroyed after them.
  RendererOutput output;
  std::atomic<int> last_row{-1};
  TerminalRenderer renderer{output.out, {true, true, output.Clock(), &last_row}};
  FakePrinter printer;
  Screen screen{renderer, printer};
  Ecma48Decoder terminal;
};

TEST_F(TerminalRendererTest, TerminalShowsTheScreenModelThroughScrollingAndWrapping) {
  screen.Clear();
  screen.WriteText("How many digits? 52");
  screen.EndLine();
  screen.SetColour(Screen::kBrightWhite);
  screen.Locate(2, 1);
  screen.Put(2);
  screen.EndLine();
  screen.SetColour(Screen::kWhite);
  screen.Locate(25, 1);
  screen.WriteText("row 25 stays where it is");
  screen.Locate(3, 1);
  for (int line = 1; line <= 30; ++line) {
    screen.WriteText("line " + std::to_string(line));
    screen.EndLine();
  }
  // The 18 characters do not fit the six columns from 75 to 80. Auto-wrap is off on the terminal,
  // so the renderer itself has to place what goes past the edge.
  screen.Locate(23, 75);
  screen.WriteText("wraps at column 80");
  Replay();

  ExpectTerminalShowsScreen();
  EXPECT_GT(terminal.scrolls, 0);
  EXPECT_EQ(terminal.RowText(25), "row 25 stays where it is");
  EXPECT_EQ(terminal.top_margin, 1);
  EXPECT_EQ(terminal.bottom_margin, 24);
  EXPECT_FALSE(terminal.auto_wrap);
}

TEST_F(TerminalRendererTest, ColumnEightyThenLineEndLeavesNoEmptyRow) {
  screen.Clear();
  // Exactly 80 characters fill the row; the line end that follows must not add a second row
  // advance to the wrap already due.
  screen.WriteText(std::string(80, '7'));
  screen.EndLine();
  screen.WriteText("next");
  Replay();
  ExpectTerminalShowsScreen();
  EXPECT_EQ(terminal.RowText(2), "next");
}

TEST_F(TerminalRendererTest, ScrollIsOneLineFeedNotARepaint) {
  screen.Clear();
  for (int line = 1; line <= 24; ++line) {
    screen.WriteText("line " + std::to_string(line));
    // The last line end is held back so that the cursor rests on row 24; the one made after the
    // count is then the only cause of the scroll.
    if (line < 24) screen.EndLine();
  }
  screen.display().Flush();
  const std::size_t writes_before = output.sink.writes.size();

  screen.EndLine();
  screen.display().Flush();

  ASSERT_EQ(output.sink.writes.size(), writes_before + 1);
  const std::string& scroll = output.sink.writes.back();
  EXPECT_EQ(std::count(scroll.begin(), scroll.end(), '\n'), 1) << scroll;
  EXPECT_LT(scroll.size(), 24u) << "a scroll repaints nothing";
  Replay();
  ExpectTerminalShowsScreen();
  EXPECT_EQ(terminal.RowText(1), "line 2");
}

TEST_F(TerminalRendererTest, SpinnerIsWrittenWhenDueNotPerGlyph) {
  screen.Clear();
  screen.WriteText("How many digits? 100000");
  screen.EndLine();
  screen.display().Flush();
  const std::size_t writes_before = output.sink.writes.size();
  const unsigned char glyphs[] = {'|', '/', '-', '\\'};

  // The clock stands still during these thousand steps, so no flush falls due and each glyph
  // merely replaces the one before it.
  for (int step = 0; step < 1000; ++step) SpinnerStep(glyphs[step % 4]);
  EXPECT_EQ(output.sink.writes.size(), writes_before) << "nothing written within 20 ms";

  output.now += 20;
  SpinnerStep('|');
  ASSERT_EQ(output.sink.writes.size(), writes_before + 1) << "written once 20 ms are up";
  EXPECT_LT(output.sink.writes.back().size(), 32u) << "only the latest glyph is written";
  screen.display().BeforeKeyWait();
  terminal.Feed(output.sink.All());
  EXPECT_EQ(terminal.RowText(2), "|");
}

TEST_F(TerminalRendererTest, EachFlushTheClockBringsShowsTheModelAtRestCursorBelowTheSpinner) {
  screen.Clear();
  screen.WriteText("How many digits? 100000");
  screen.EndLine();
  Replay();
  const unsigned char glyphs[] = {'|', '/', '-', '\\'};
  int state = 0;
  // 7 ms a step: a flush every third step, so that the glyph moves from flush to flush.
  for (int phase = 1; phase <= 4; ++phase) {
    int flushes = 0;
    for (int step = 0; step < 40; ++step) {
      const std::size_t writes_before = output.sink.writes.size();
      // Readings of 7 and 14 ms are too early and 21 ms is due. Three steps per flush against four
      // glyphs means two flushes in a row never show the same glyph.
      output.now += 7;
      screen.Locate(2, phase);
      screen.Put(glyphs[state++ % 4]);
      screen.EndLine();
      if (output.sink.writes.size() == writes_before) continue;
      ++flushes;
      // Only the writes of this step are fed, so the decoder is checked in exactly the state this
      // flush leaves. A flush in the middle of a step would show the cursor on row 2 instead of at
      // rest on row 3.
      for (std::size_t w = writes_before; w < output.sink.writes.size(); ++w) {
        terminal.Feed(output.sink.writes[w]);
      }
      SCOPED_TRACE("phase " + std::to_string(phase) + " step " + std::to_string(step));
      ExpectTerminalShowsScreen();
      EXPECT_EQ(terminal.cursor_row, 3);
      EXPECT_EQ(terminal.cursor_column, 1);
    }
    EXPECT_GE(flushes, 10) << "phase " << phase;
    // The clock does not move while the done mark is made, so it stays buffered until a step of
    // the next phase flushes. A write made here would be missed, since only the writes of the
    // steps are fed.
    screen.Locate(2, phase);
    screen.SetColour(Screen::kBrightWhite);
    screen.Put(2);
    screen.EndLine();
    screen.SetColour(Screen::kWhite);
  }
}

TEST_F(TerminalRendererTest, KeyWaitShowsEverythingAtOnce) {
  screen.Clear();
  screen.WriteText("How many digits? ");
  screen.display().BeforeKeyWait();
  terminal.Feed(output.sink.All());
  EXPECT_EQ(terminal.RowText(1), "How many digits?");
  // The prompt has 17 characters with its trailing blank, which RowText drops but the cursor
  // position still shows.
  EXPECT_EQ(terminal.cursor_column, 18);
}

TEST_F(TerminalRendererTest, AClockAtTheSystemsTickStillBringsAFlushWithinTwentyMilliseconds) {
  // The clock reads the time of its last tick, 4 ms apart: the spinner is still shown at most
  // 20 ms apart and not at every step, also after a flush of its own between two ticks (a key
  // wait), which the clock sees up to a tick early.
  RendererOutput ticking;
  std::int64_t true_time = 0;
  // Integer division rounds the time down to a multiple of 4: a key wait at true time 58 is seen
  // by the renderer as 56.
  TerminalRenderer renderer_at_ticks(
      ticking.out, {true, true, [&true_time] { return true_time / 4 * 4; }, nullptr});
  Screen ticking_screen(renderer_at_ticks, printer);
  ticking_screen.Clear();
  std::int64_t last_flush = 0;
  int flushes = 0;
  const unsigned char glyphs[] = {'|', '/', '-', '\\'};
  for (int step = 0; step < 400; ++step) {
    const std::size_t writes_before = ticking.sink.writes.size();
    ++true_time;
    ticking_screen.Locate(2, 1);
    ticking_screen.Put(glyphs[step % 4]);
    ticking_screen.EndLine();
    // A flush for a key wait is not the clock's doing, so it restarts the measured interval
    // without being checked or counted.
    if (step % 50 == 7) {
      ticking_screen.display().BeforeKeyWait();
      last_flush = true_time;
      continue;
    }
    if (ticking.sink.writes.size() == writes_before) continue;
    EXPECT_LE(true_time - last_flush, 20) << "step " << step;
    EXPECT_GE(true_time - last_flush, 16) << "step " << step;
    last_flush = true_time;
    ++flushes;
  }
  // The eight key waits come 50 ms apart, and the last leaves 42 ms. Flushes at most 20 ms apart
  // fit at least twice after each wait, which makes 16.
  EXPECT_GE(flushes, 15);
}

TEST_F(TerminalRendererTest, DoneMarkIsAStarWithoutUtf8) {
  RendererOutput plain;
  TerminalRenderer ascii(plain.out, {false, true, plain.Clock(), nullptr});
  Screen ascii_screen(ascii, printer);
  ascii_screen.Clear();
  ascii_screen.SetColour(Screen::kBrightWhite);
  ascii_screen.Put(2);
  ascii.Flush();
  Ecma48Decoder decoded;
  decoded.Feed(plain.sink.All());
  EXPECT_EQ(decoded.cell(1, 1).glyph, "*");
  EXPECT_EQ(decoded.cell(1, 1).pen, (Ecma48Decoder::Pen{-1, -1, true}));
}

TEST_F(TerminalRendererTest, ColoursAreTheTerminalsOwnForTheOrdinaryCellsAndNoneWithoutColour) {
  struct Case {
    const char* name;
    bool colours;
    Colour colour;
    // Foreground, background and bold, with -1 for the terminal's default. The numbers follow the
    // attribute byte: 0x1E has foreground bits 6, the bright bit as bold, and background 1.
    // Without colour only the bold is left.
    Ecma48Decoder::Pen pen;
  } cases[] = {
      {"7 on 0", true, 0x07, {-1, -1, false}},
      {"15 on 0", true, 0x0F, {-1, -1, true}},
      {"yellow on blue", true, 0x1E, {6, 1, true}},
      {"black on white", true, 0x70, {0, 7, false}},
      {"red on black", true, 0x04, {4, 0, false}},
      {"no colour: 7 on 0", false, 0x07, {-1, -1, false}},
      {"no colour: yellow on blue", false, 0x1E, {-1, -1, true}},
      {"no colour: black on white", false, 0x70, {-1, -1, false}},
  };
  for (const Case& c : cases) {
    RendererOutput out;
    TerminalRenderer tty(out.out, {true, c.colours, out.Clock(), nullptr});
    Screen model(tty, printer);
    tty.Begin();
    model.Clear();
    // The model gets only the foreground, so row 1 is compared only in cases whose background is
    // 0. Row 2 goes straight to the renderer with the full attribute.
    model.SetColour(c.colour & 0x0F);
    model.WriteText("ab");
    // A blank between two characters, written over or jumped over as its background says.
    tty.Put(2, 1, 'd', c.colour);
    tty.Put(2, 2, ' ', c.colour);
    tty.Put(2, 3, 'e', c.colour);
    tty.Flush();
    Ecma48Decoder decoded;
    // Filling the decoder first shows that the blank cells come from the renderer's own clearing
    // and not from a fresh decoder.
    decoded.FillWith("x");
    decoded.Feed(out.sink.All());
    EXPECT_EQ(decoded.cell(1, 5).pen, Ecma48Decoder::Pen{})
        << c.name << ": the screen is cleared in the default colours";
    EXPECT_EQ(decoded.cell(1, 1).glyph, "a") << c.name;
    if ((c.colour & 0x70) == 0) {
      EXPECT_EQ(decoded.cell(1, 1).pen, c.pen) << c.name;
    }
    EXPECT_EQ(decoded.cell(2, 1).pen, c.pen) << c.name;
    EXPECT_EQ(decoded.cell(2, 2).pen.background, c.pen.background) << c.name;
    EXPECT_EQ(decoded.cell(2, 3).pen, c.pen) << c.name;
    EXPECT_TRUE(decoded.unknown.empty()) << c.name << ": " << decoded.unknown.front();
  }
}

TEST_F(TerminalRendererTest, RedrawRestoresTheScreenOverAnythingElse) {
  screen.Clear();
  screen.WriteText("How many digits? 52");
  screen.EndLine();
  screen.SetColour(Screen::kBrightWhite);
  screen.Put(2);
  screen.SetColour(Screen::kWhite);
  screen.WriteText(" after the mark");
  screen.display().Flush();
  const std::size_t before = output.sink.All().size();

  // No flush follows, so the redraw has to send its bytes itself; everything after the remembered
  // size belongs to it.
  renderer.Redraw();

  terminal.FillWith("x");  // what the shell left there while the program was stopped
  // Full margins, auto-wrap on and a moved cursor: the redraw must set the modes again as well as
  // the cells.
  terminal.Feed("\x1b[r\x1b[?7h\x1b[5;7H");
  terminal.Feed(output.sink.All().substr(before));
  ExpectTerminalShowsScreen();
  EXPECT_EQ(terminal.bottom_margin, 24);
  EXPECT_FALSE(terminal.auto_wrap);
}

TEST_F(TerminalRendererTest, ASignalsWayOutSeesOnlyWhatTheTerminalShows) {
  // Rows written but still in the buffer when a crash comes are never shown: the cursor that the
  // signal's way out places must stand below what the terminal does show.
  screen.Clear();
  screen.WriteText("shown");
  renderer.Flush();
  EXPECT_EQ(last_row.load(), 1);
  // The clock stands still here, so these nine rows stay in the buffer and the noted row must
  // remain 1 until the flush.
  for (int row = 2; row <= 10; ++row) {
    screen.Locate(row, 1);
    screen.WriteText("waiting in the buffer");
  }
  EXPECT_EQ(last_row.load(), 1);
  renderer.Flush();
  EXPECT_EQ(last_row.load(), 10);
}

TEST_F(TerminalRendererTest, FinishGivesTheTerminalBackBelowTheLastRowWritten) {
  struct Case {
    int last_row;
    int cursor_row;
  } cases[] = {{0, 1}, {1, 2}, {10, 11}, {24, 25}, {25, 25}};
  for (const Case& c : cases) {
    RendererOutput out;
    std::atomic<int> noted{-1};
    TerminalRenderer tty(out.out, {true, true, out.Clock(), &noted});
    Screen model(tty, printer);
    tty.Begin();
    model.Clear();
    if (c.last_row > 0) {
      model.Locate(c.last_row, 1);
      model.WriteText("last");
    }
    // The cursor is moved to row 3 on purpose: the way out depends on the lowest row written, not
    // on where the cursor happens to be.
    model.Locate(3, 1);
    tty.Finish();

    Ecma48Decoder decoded;
    decoded.Feed(out.sink.All());
    EXPECT_EQ(noted.load(), c.last_row) << "last row " << c.last_row;
    EXPECT_EQ(decoded.cursor_row, c.cursor_row) << "last row " << c.last_row;
    EXPECT_EQ(decoded.cursor_column, 1) << "last row " << c.last_row;
    EXPECT_EQ(decoded.top_margin, 1) << "last row " << c.last_row;
    EXPECT_EQ(decoded.bottom_margin, Ecma48Decoder::kRows) << "last row " << c.last_row;
    EXPECT_TRUE(decoded.auto_wrap) << "last row " << c.last_row;
    EXPECT_TRUE(decoded.cursor_visible) << "last row " << c.last_row;
    EXPECT_EQ(decoded.pen, Ecma48Decoder::Pen{}) << "last row " << c.last_row;
    // There is no row below 25, so the screen moves up to free one and the text ends on row 24.
    if (c.last_row == 25) {
      EXPECT_EQ(decoded.RowText(24), "last") << "the whole screen scrolled up one row";
    }
  }
}

TEST_F(TerminalRendererTest, HungUpTerminalIsReportedOnceAndNothingMoreIsWritten) {
  screen.Clear();
  screen.display().Flush();
  output.sink.fail_with = EIO;

  screen.WriteText("How many digits? ");
  screen.display().Flush();
  // The count is taken after the failing write, so it includes that one attempt. The steps below
  // are 25 ms apart, each late enough for a flush, and must add none.
  const int attempts = output.sink.attempts;
  for (int step = 0; step < 100; ++step) {
    SpinnerStep('|');
    output.now += 25;
  }
  screen.display().BeforeKeyWait();
  renderer.Finish();

  EXPECT_EQ(output.failures, std::vector<int>{EIO});
  EXPECT_EQ(output.sink.attempts, attempts);
}

}  // namespace
}  // namespace zelmar::testing
