/*
 * Checks what the console shows when a run ends and how it acts on keyboard requests during a run.
 * The tests script a fake platform first, then call ReportFatal, ReportBreak or BreakCheck, and
 * read the result from the screen rows and from the counters of the fake devices. The order
 * matters: keys and requests must be in place before the call that consumes them. BreakCheck
 * reports a break or a termination by throwing, so those tests expect exceptions instead of return
 * values.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fake_platform.h"

namespace zelmar::testing {
namespace {

constexpr const char* kClosingPrompt = "Hit any key to return to system";

// Whether `line` is `prefix` followed by an address of the shape XXXX:XXXX, upper-case hexadecimal
// digits, and nothing else.
bool IsReportLine(std::string_view line, std::string_view prefix) {
  // This check comes first because substr below needs a line at least as long as the prefix.
  if (!line.starts_with(prefix)) return false;
  const std::string_view address = line.substr(prefix.size());
  if (address.size() != 9) return false;
  for (std::size_t i = 0; i < address.size(); ++i) {
    const char c = address[i];
    // In the nine characters of XXXX:XXXX, index 4 must be the colon and the other eight must be
    // digits or A to F. The value itself is not compared, since it depends on where the error was
    // raised.
    const bool fits = i == 4 ? c == ':' : (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (!fits) return false;
  }
  return true;
}

// Gives each test a cleared screen with the cursor in row 1, so the rows expected below can be
// counted from there. The default arguments let TEST_F construct it without any.
class ConsoleTest : public ::testing::Test {
 protected:
  explicit ConsoleTest(bool interactive = true, bool console = true,
                       ConsoleOptions options = ConsoleOptions{"ZELMAR48", 1})
      : fake_(interactive, console), console_(fake_.platform, options) {
    console_.screen().Clear();
  }

  std::string Row(int row) { return console_.screen().RowText(row); }
  Screen& screen() { return console_.screen(); }

  // Must stay declared before console_: members are built in declaration order, and the console is
  // constructed from this object's platform.
  FakePlatform fake_;
  Console console_;
};

TEST_F(ConsoleTest, FatalReportOnTheRowBelowTheCursorsRow) {
  // From row 3 the line end leads to row 4, where the report stands. The report's own line end
  // leads to row 5, and the one before the prompt to row 6.
  screen().Locate(3, 1);
  console_.ReportFatal(FatalError(message::kOverflow));
  EXPECT_EQ(Row(3), "") << "the report's line end leaves row 3 empty";
  EXPECT_TRUE(IsReportLine(Row(4), "Overflow in module ZELMAR48 at address ")) << Row(4);
  EXPECT_EQ(Row(5), "") << "the closing prompt ends the line first";
  EXPECT_EQ(Row(6), kClosingPrompt);
}

TEST_F(ConsoleTest, FatalReportFromTheMiddleOfARow) {
  screen().Locate(3, 1);
  // The text leaves the cursor in column 9, yet the report lands on row 4 just as it does from
  // column 1: one line end is written in both cases.
  screen().WriteText("pi = 3+.");
  console_.ReportFatal(FatalError(message::kSubscriptOutOfRange));
  EXPECT_EQ(Row(3), "pi = 3+.");
  EXPECT_TRUE(IsReportLine(Row(4), "Subscript out of range in module ZELMAR48 at address "))
      << Row(4);
}

TEST_F(ConsoleTest, ClosingPromptWaitsForOneKeyNotShown) {
  fake_.keyboard.Type("typed ahead");
  // Later() holds back what is typed after it until the keyboard has been emptied once, so the
  // first text is discarded and "k" is left for the wait.
  fake_.keyboard.Later();
  fake_.keyboard.Type("k");
  console_.ReportFatal(FatalError(message::kOverflow));
  // The cleared screen starts in row 1, so the report takes row 2, row 3 stays empty and the
  // prompt is in row 4.
  EXPECT_EQ(Row(4), kClosingPrompt);
  EXPECT_EQ(Row(5), "") << "the key press is not shown";
  EXPECT_EQ(screen().row(), 5);
  EXPECT_EQ(screen().column(), 1);
  EXPECT_EQ(fake_.keyboard.keys_read, 1) << "the keys typed ahead are discarded, one is waited for";
  EXPECT_GT(fake_.clock.slept_ms, 0) << "a brief pause before the wait";
  EXPECT_GT(fake_.display.key_waits, 0) << "the prompt is shown before the wait";
}

TEST_F(ConsoleTest, BreakThenClosingPromptOnTheRowBelow) {
  screen().Locate(5, 10);
  // Two steps are needed here, as a break empties the keyboard once itself and the closing prompt
  // empties it again; with one step "k" would be discarded.
  fake_.keyboard.Later();
  fake_.keyboard.Later();
  fake_.keyboard.Type("k");
  console_.ReportBreak();
  // "*Break*" starts at the cursor, column 10, without a line end before it, unlike the fatal
  // report.
  EXPECT_EQ(Row(5), std::string(9, ' ') + "*Break*");
  EXPECT_EQ(Row(6), kClosingPrompt);
}

TEST(ConsoleClosingPromptTest, ShownOnlyWhenInputAndOutputAreBothTheConsole) {
  struct Case {
    bool input_is_console;
    bool output_is_console;
  };
  // All four combinations run, each with a fatal error and with a break, so one redirected side is
  // shown to be enough to suppress the prompt.
  for (const Case c :
       {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    const std::string name = std::string("input ") +
                             (c.input_is_console ? "console" : "redirected") + ", output " +
                             (c.output_is_console ? "console" : "redirected");
    for (const bool broken_off : {false, true}) {
      FakePlatform fake(c.input_is_console, true);
      fake.platform.input_is_console = c.input_is_console;
      fake.platform.output_is_console = c.output_is_console;
      // A break empties the keyboard once more before the closing prompt does.
      if (broken_off) fake.keyboard.Later();
      fake.keyboard.Later();
      // The key is supplied even where no prompt is expected, so that a count of 0 keys read shows
      // that nothing waited for it.
      fake.keyboard.Type("k");
      Console console(fake.platform, ConsoleOptions{});
      console.screen().Clear();
      if (broken_off) {
        console.ReportBreak();
      } else {
        console.ReportFatal(FatalError(message::kOverflow));
      }
      const bool shown = c.input_is_console && c.output_is_console;
      // After a break the text is in row 1 and the prompt in row 2. After a fatal error the report
      // is in row 2, row 3 is empty and the prompt is in row 4.
      const std::string prompt_row = console.screen().RowText(broken_off ? 2 : 4);
      EXPECT_EQ(prompt_row, shown ? kClosingPrompt : "") << name << (broken_off ? ", break" : "");
      EXPECT_EQ(fake.keyboard.keys_read, shown ? 1 : 0) << name;
      EXPECT_EQ(fake.clock.slept_ms > 0, shown) << name;
    }
  }
}

TEST(ConsoleClosingPromptTest, KeyboardEmptiedOnceOrTwiceAfterTheKeyPress) {
  for (const int discards : {1, 2}) {
    FakePlatform fake;
    fake.keyboard.Later();
    fake.keyboard.Type("k");
    // The second option is the number of times the keyboard is emptied after the key press; with
    // 2, the total comes to 3.
    Console console(fake.platform, ConsoleOptions{"ZELMAR48", discards});
    console.ReportFatal(FatalError(message::kOverflow));
    EXPECT_EQ(fake.keyboard.discards, 1 + discards) << "one before the wait, then " << discards;
  }
}

TEST(ConsoleClosingPromptTest, ModuleNameInTheReport) {
  // Two names are tried, so a name fixed in the report text would fail one of them.
  for (const char* module : {"ZELMAR_B", "ZELMAR48"}) {
    FakePlatform fake(false, false);
    Console console(fake.platform, ConsoleOptions{module, 1});
    console.screen().Clear();
    console.ReportFatal(FatalError(message::kOutOfMemory));
    EXPECT_TRUE(IsReportLine(console.screen().RowText(2),
                             std::string("Out of memory in module ") + module + " at address "))
        << console.screen().RowText(2);
  }
}

TEST_F(ConsoleTest, BreakCheckWithoutRequestsDoesNothing) {
  console_.BreakCheck();
  EXPECT_FALSE(screen().echo());
  EXPECT_EQ(fake_.keyboard.pause_waits, 0);
}

TEST_F(ConsoleTest, BreakRequestUnwinds) {
  // The request is delivered at the second look at the keyboard, so the first check must return
  // normally and the second must throw.
  fake_.keyboard.RequestAt(2, KeyRequests{.break_requested = true});
  console_.BreakCheck();
  EXPECT_THROW(console_.BreakCheck(), BreakRequest);
}

TEST_F(ConsoleTest, PauseHoldsInsideTheCheck) {
  fake_.keyboard.RequestAt(1, KeyRequests{.pause = true});
  // Compared with the count before the check, so that only waits made by the pause are measured.
  const int waits_before = fake_.display.key_waits;
  console_.BreakCheck();
  EXPECT_EQ(fake_.keyboard.pause_waits, 1);
  EXPECT_EQ(fake_.display.key_waits, waits_before + 1) << "the screen is shown during the pause";
}

TEST_F(ConsoleTest, BreakThatEndsAPauseUnwinds) {
  fake_.keyboard.RequestAt(1, KeyRequests{.pause = true});
  // Both requests are met within one BreakCheck: the first look starts the pause, and the look
  // after it finds the break. A check that returned straight after the pause would not throw here.
  fake_.keyboard.RequestAt(2, KeyRequests{.break_requested = true});
  EXPECT_THROW(console_.BreakCheck(), BreakRequest);
  EXPECT_EQ(fake_.keyboard.pause_waits, 1);
}

TEST_F(ConsoleTest, OddEchoTogglesSwitchTheEcho) {
  // Presses gathered between two checks count together and only their parity matters: 3 presses
  // turn the echo on, 4 leave it off.
  const std::vector<std::pair<int, bool>> cases = {{1, true}, {2, false}, {3, true}, {4, false}};
  for (const auto& [toggles, on] : cases) {
    // Each case gets its own console, because the echo state lasts from one check to the next and
    // would carry over.
    FakePlatform fake;
    Console console(fake.platform, ConsoleOptions{});
    fake.keyboard.RequestAt(1, KeyRequests{.echo_toggles = toggles});
    console.BreakCheck();
    EXPECT_EQ(console.screen().echo(), on) << toggles << " presses";
  }
}

TEST_F(ConsoleTest, EchoSwitchedOnSendsTheConsoleToThePrinter) {
  fake_.keyboard.RequestAt(1, KeyRequests{.echo_toggles = 1});
  fake_.keyboard.RequestAt(2, KeyRequests{.echo_toggles = 1});
  screen().WriteText("a");
  console_.BreakCheck();
  screen().WriteText("b");
  screen().EndLine();
  console_.BreakCheck();
  screen().WriteText("c");
  // "a" came before the echo was on and "c" after it was off, so neither is printed; the line end
  // reaches the printer as CR LF.
  EXPECT_EQ(fake_.printer.printed, "b\r\n");
}

TEST_F(ConsoleTest, TerminateRequestCarriesItsExitStatus) {
  // Both requests are pending at once: termination must win, since a BreakRequest would pass the
  // handler below and fail the test.
  fake_.keyboard.RequestAt(1, KeyRequests{.break_requested = true, .terminate_status = 143});
  try {
    console_.BreakCheck();
    // Reached only when the check returns without throwing.
    ADD_FAILURE() << "no terminate request";
  } catch (const TerminateRequest& request) {
    EXPECT_EQ(request.exit_status, 143);
  }
}

}  // namespace
}  // namespace zelmar::testing
