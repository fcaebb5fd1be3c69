/*
 * Checks the small, self-contained parts the renderers and the platform layer build on, each test
 * standing alone without a shared fixture. Pure decisions and conversions (output mode, window
 * size, glyphs, hundredths) run through tables of inputs and expected results. Parts that produce
 * bytes are judged by their effect: the leave sequence is replayed on a terminal decoder, and the
 * buffer's writes are counted and joined in a recording sink.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/posix_clock.h"
#include "platform/terminal/buffered_output.h"
#include "platform/terminal/glyphs.h"
#include "platform/terminal/output_mode.h"
#include "platform/terminal/terminal_sequences.h"
#include "platform/terminal/type_ahead.h"
#include "tests/platform/renderer_fixture.h"
#include "tests/support/ecma48_decoder.h"

namespace zelmar::testing {
namespace {

// TERM counts only on a terminal: "xterm" with output to a file still gives a transcript, while an
// empty or unset TERM on a terminal is taken as a dumb one.
TEST(OutputModeTest, TerminalTranscriptOrDumbTerminal) {
  struct Case {
    bool terminal;
    const char* term;
    OutputMode mode;
  } cases[] = {
      {true, "xterm-256color", OutputMode::kTerminal}, {true, "screen", OutputMode::kTerminal},
      {true, "dumb", OutputMode::kDumbTerminal},       {true, "", OutputMode::kDumbTerminal},
      {true, nullptr, OutputMode::kDumbTerminal},      {false, "xterm", OutputMode::kTranscript},
      {false, nullptr, OutputMode::kTranscript},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseOutputMode(c.terminal, c.term), c.mode)
        << (c.terminal ? "terminal" : "file") << " TERM=" << (c.term ? c.term : "(unset)");
  }
}

TEST(OutputModeTest, WindowHoldsTheConsoleFrom80By24AndColoursUnlessNoColor) {
  struct Case {
    int rows;
    int columns;
    bool holds;
  } cases[] = {{25, 80, true},  {24, 80, true},  {23, 80, false}, {25, 79, false},
               {40, 200, true}, {10, 40, false}, {0, 0, true}};
  // Both limits must hold, so 25 rows by 79 columns fails by one column; 0 by 0 passes although it
  // is below both.
  for (const Case& c : cases) {
    EXPECT_EQ(WindowHoldsConsole(c.rows, c.columns), c.holds) << c.columns << "x" << c.rows;
  }
  EXPECT_TRUE(ColoursWanted(nullptr));
  EXPECT_TRUE(ColoursWanted(""));
  EXPECT_FALSE(ColoursWanted("1"));
  EXPECT_FALSE(ColoursWanted("0"));
}

TEST(GlyphsTest, CodeTwoDependsOnTheCharacterSet) {
  struct Case {
    const char* codeset;
    bool utf8;
  } cases[] = {{"UTF-8", true}, {"utf8", true}, {"ANSI_X3.4-1968", false}, {"ISO-8859-1", false}};
  for (const Case& c : cases) EXPECT_EQ(CodesetIsUtf8(c.codeset), c.utf8) << c.codeset;
  EXPECT_EQ(GlyphFor(2, true), "\u263B");
  EXPECT_EQ(GlyphFor(2, false), "*");
  EXPECT_EQ(GlyphFor('7', false), "7");
  // A character the console has no glyph for: visible, and never taken for a printable one.
  EXPECT_EQ(GlyphFor(0x7F, true), "\uFFFD");
  EXPECT_EQ(GlyphFor(0x7F, false), "?");
  EXPECT_EQ(GlyphFor(0x00, true), "\uFFFD");
}

TEST(PosixClockTest, HundredthsAreTruncatedNanoseconds) {
  struct Case {
    long nanoseconds;
    int hundredths;
  } cases[] = {{0, 0}, {9'999'999, 0}, {10'000'000, 1}, {555'000'000, 55}, {999'999'999, 99}};
  // 555'000'000 ns is 55.5 hundredths and gives 55; rounding would turn 999'999'999 into 100,
  // outside the range 0 to 99.
  for (const Case& c : cases) {
    EXPECT_EQ(TimeOfDayFrom(12, 0, 0, c.nanoseconds).hundredths, c.hundredths) << c.nanoseconds;
  }
  const TimeOfDay leap = TimeOfDayFrom(23, 59, 60, 0);
  EXPECT_EQ(leap.seconds, 59) << "a leap second stays within the minute";
}

TEST(LeaveSequenceTest, SignalPathGivesTheTerminalBack) {
  char bytes[kLeaveSequenceCapacity];
  testing::Ecma48Decoder terminal;
  // Sets up the state to be undone: a scroll region of 24 rows, auto-wrap off, bold white on
  // black.
  terminal.Feed("\x1b[1;24r\x1b[?7l\x1b[0;1;37;40m");
  // The result of the call is the length of the sequence, so the bytes need no terminator. With 12
  // as the last row, the cursor must land on row 13.
  terminal.Feed(std::string(bytes, WriteLeaveSequence(12, bytes)));
  EXPECT_EQ(terminal.cursor_row, 13);
  EXPECT_EQ(terminal.cursor_column, 1);
  EXPECT_EQ(terminal.bottom_margin, testing::Ecma48Decoder::kRows);
  EXPECT_TRUE(terminal.auto_wrap);
  EXPECT_TRUE(terminal.cursor_visible);
  EXPECT_TRUE(terminal.pen.DefaultColours() && !terminal.pen.bold);
  EXPECT_TRUE(terminal.unknown.empty());
}

TEST(BufferedOutputTest, WhatOutgrowsItsRoomGoesOutFirstAndEveryByteInOrder) {
  testing::RendererOutput output;
  const std::string fits(BufferedOutput::kCapacity - 10, 'a');
  const std::string overflows(20, 'b');
  const std::string larger_than_the_room(BufferedOutput::kCapacity + 1, 'c');
  output.out.Append(fits);
  EXPECT_TRUE(output.sink.writes.empty());
  // Ten bytes of room are left for 20, so the first piece is written and the b's are buffered. The
  // c's exceed the whole buffer: the b's go out, then the c's directly, which makes three writes.
  // The 'd' waits for the flush.
  output.out.Append(overflows);
  output.out.Append(larger_than_the_room);
  output.out.Append('d');
  EXPECT_EQ(output.sink.writes.size(), 3u)
      << "what was buffered, each time it had no room, then the large piece as it is";
  output.out.Flush();
  EXPECT_EQ(output.sink.All(), fits + overflows + larger_than_the_room + "d");
}

TEST(TypeAheadTest, KeysComeOutInOrderAcrossTheEndOfItsRoomAndAFullOneDropsTheRest) {
  TypeAhead keys;
  // The values run from 0 to 250, so the 255 pushed onto the full queue could not be mistaken for
  // one of them.
  const auto key = [](std::size_t i) { return static_cast<unsigned char>(i % 251); };
  for (std::size_t i = 0; i < TypeAhead::kCapacity; ++i) keys.Push(key(i));
  keys.Push(255);
  EXPECT_EQ(keys.size(), TypeAhead::kCapacity) << "no room for the last key";
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(keys.Pop(), key(i));
  // The three pops made room for these two, which must come out after all the older keys.
  keys.Push(200);
  keys.Push(201);
  std::size_t out_of_order = 0;
  for (std::size_t i = 3; i < TypeAhead::kCapacity; ++i) out_of_order += keys.Pop() != key(i);
  EXPECT_EQ(out_of_order, 0u);
  EXPECT_EQ(keys.Pop(), 200);
  EXPECT_EQ(keys.Pop(), 201);
  EXPECT_TRUE(keys.empty());
}

}  // namespace
}  // namespace zelmar::testing
