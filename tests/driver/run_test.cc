/*
 * Runs whole programs on the fakes and checks what a user would meet: the screen, the result file,
 * the exit status and the keys consumed. A test usually builds a ProgramRun, which scripts the
 * reply, then sets up a break, fault or log on the fakes, calls Go and reads the rows. Faults are
 * tied to a break check number, so they strike at the same point of the computation each time. Two
 * tests call RunProgram directly, because one passes the reply as an argument and the other has no
 * input at all.
 */
#include "driver/run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "driver/programs.h"
#include "tests/support/fake_platform.h"
#include "tests/support/report_line.h"
#include "tests/support/scripted_run.h"

namespace zelmar::testing {
namespace {

/// One run of a program on the fakes, with `reply` typed at the prompt.
struct ProgramRun {
  // With `console` false the run behaves as if its output were redirected. The configuration is
  // kept by address and must outlive the run.
  explicit ProgramRun(const std::string& reply, const ProgramConfig& config = kZelmarB,
                      bool console = true)
      : fakes(true, console) {
    testing::ScriptRun(fakes, reply, testing::SteadyReadings());
    program = &config;
  }
  int Go() { return status = RunProgram(*program, fakes.platform); }

  std::string Row(int row) const { return fakes.display.Row(row); }
  /// The first row that starts with `text`, or 0.
  int Find(const std::string& text) const {
    // Searches from the top and matches only the start of a row; rows count from 1, so 0 is free
    // to mean not found.
    for (int r = 1; r <= 25; ++r) {
      if (Row(r).starts_with(text)) return r;
    }
    return 0;
  }
  bool Completed() const { return Find("(Look in C:\\PI.TXT for full readout.)") != 0; }
  /// The message of a fatal-error report on the screen, or "".
  std::string Report() const {
    for (int r = 1; r <= 25; ++r) {
      // Both module names are tried, so a test need not say which program wrote the report.
      for (const char* module : {"ZELMAR_B", "ZELMAR48"}) {
        if (std::string message = testing::ReportMessage(Row(r), module); !message.empty()) {
          return message;
        }
      }
    }
    return "";
  }

  FakePlatform fakes;
  const ProgramConfig* program;
  int status = -1;
};

TEST(Run, FiftyTwoDigitsToTheEnd) {
  ProgramRun run("52");
  EXPECT_EQ(run.Go(), 0);
  // The row of @ signs is how the text shows the four done marks, character 2. The times are one
  // reading in four units: 12.33984 / 60 gives .2056641 minutes, and so on up to days.
  EXPECT_EQ(run.fakes.display.Text(),
            "How many digits? 52\n"
            "@@@@\n"
            "pi = 3+.\n"
            " 141592653589 793238462643 383279502884 197169399375 105820974944  : 60\n"
            "\n"
            "\n"
            "Pi to  52  digits...\n"
            "... computed in:  12.33984  seconds\n"
            "... computed in:  .2056641  minutes\n"
            "... computed in:  3.427734E-03  hours\n"
            "... computed in:  1.428223E-04  days\n"
            "\n"
            "(Look in C:\\PI.TXT for full readout.)\n");
  // The two digits and Enter make three.
  EXPECT_EQ(run.fakes.keyboard.keys_read, 3) << "a normal end waits for no key";
  const std::string file = run.fakes.files.files.at("c:\\pi.txt");
  // Stops short of the time. The file holds blanks before some line ends that the screen text does
  // not show.
  EXPECT_TRUE(file.starts_with(
      "pi = 3+.\r\n 141592653589 793238462643 383279502884 197169399375 105820974944  : 60 \r\n "
      "\r\n\r\nPi to  52  digits...\r\n... computed in: "));
}

TEST(Run, ReplyFromTheCommandLineAnswersTheQuestion) {
  FakePlatform fakes(true, true);
  // &H34 is hexadecimal for 3 * 16 + 4 = 52, so the digits match those of the typed 52, while the
  // echo keeps the reply as written.
  EXPECT_EQ(RunProgram(kZelmarB, fakes.platform, "&H34"), 0);
  EXPECT_EQ(fakes.display.Row(1), "How many digits? &H34");
  EXPECT_EQ(fakes.display.Row(4),
            " 141592653589 793238462643 383279502884 197169399375 105820974944  : 60");
  EXPECT_EQ(fakes.display.Row(13), "(Look in C:\\PI.TXT for full readout.)");
  EXPECT_EQ(fakes.keyboard.keys_read, 0);
}

TEST(Run, EveryCellIsColour7ButTheDoneMarks) {
  ProgramRun run("52");
  run.Go();
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const auto& cell = run.fakes.display.cell(r, c);
      // One mark for each of the four phases, in columns 1 to 4 of the progress row.
      const bool done_mark = r == 2 && c <= 4;
      EXPECT_EQ(cell.colour, done_mark ? 15 : 7) << "row " << r << " column " << c;
      if (done_mark) {
        EXPECT_EQ(cell.ch, 2);
      }
    }
  }
}

TEST(Run, SpinnerCyclesAcrossPhasesAndEachPhaseEndsWithItsDoneMark) {
  ProgramRun run("52");
  // Limits the log to the progress row; it has to be set before Go.
  run.fakes.display.log_row = 2;
  run.Go();
  // DigitCount 52: 21 passes in phase 1, 15 elements in phase 2, 6 passes, 15 elements.
  const int iterations[] = {21, 15, 6, 15};
  const char glyphs[] = {'|', '/', '-', '\\'};
  std::size_t at = 0;
  // Counts glyphs over all phases and is not reset, and the done marks do not advance it. Phase 2
  // therefore starts at step 21, and 21 % 4 = 1 gives '/'; phase 3 starts at step 36 with '|'.
  int step = 0;
  for (int phase = 1; phase <= 4; ++phase) {
    for (int i = 0; i < iterations[phase - 1]; ++i, ++at, ++step) {
      // An ASSERT, since the next line would otherwise read past the end of the log.
      ASSERT_LT(at, run.fakes.display.put_log.size());
      const auto& put = run.fakes.display.put_log[at];
      EXPECT_EQ(put.column, phase) << "step " << step;
      EXPECT_EQ(put.ch, glyphs[step % 4]) << "phase " << phase << " iteration " << i;
      EXPECT_EQ(put.colour, 7);
    }
    ASSERT_LT(at, run.fakes.display.put_log.size());
    const auto& mark = run.fakes.display.put_log[at++];
    EXPECT_EQ(mark.column, phase);
    EXPECT_EQ(mark.ch, 2);
    EXPECT_EQ(mark.colour, 15);
  }
  // 57 glyphs and 4 marks, and nothing else was put on the row.
  EXPECT_EQ(at, run.fakes.display.put_log.size());
}

TEST(Run, ElementCountOneShowsFourDoneMarksWithNoGlyphAndEchoesTheNegativeCount) {
  // Both replies give one element: -8 / 4 and -11 / 4 are each -2 when cut toward zero, and 3 is
  // added. The passes are then empty and only the marks remain.
  for (const char* reply : {"-8", "-11"}) {
    ProgramRun run(reply);
    run.fakes.display.log_row = 2;
    EXPECT_EQ(run.Go(), 0);
    ASSERT_EQ(run.fakes.display.put_log.size(), 4u) << reply;
    for (const auto& put : run.fakes.display.put_log) EXPECT_EQ(put.ch, 2) << reply;
    EXPECT_EQ(run.Row(3), "pi = 3+.");
    // Row 6 and not 7, as there is no digit line. The minus sign takes the place of the blank that
    // stands before a positive count.
    EXPECT_EQ(run.Row(6), std::string("Pi to ") + reply + "  digits...");
  }
}

TEST(Run, SizingAtTheBoundaries) {
  struct Case {
    const ProgramConfig* program;
    const char* reply;
    const char* message;  // "" when the run gets past sizing
  };
  // The cases fit an ElementCount of DigitCount / 4, cut toward zero, plus 3. At the low end -11
  // gives 1 and passes, -12 gives 0 and fails as a subscript, -131087 gives -32768, which 16 bits
  // still hold, and -131088 gives -32769 and overflows. At the high end 131051 gives 32765 and
  // passes, 131052 gives 32766 and fails as a subscript, and 131056 gives 32767 and overflows.
  const Case cases[] = {
      {&kZelmarB, "-3", ""},
      {&kZelmarB, "3", ""},
      {&kZelmarB, "-4", ""},
      {&kZelmarB, "-7", ""},
      {&kZelmarB, "-11", ""},
      {&kZelmarB, "-12", "Subscript out of range"},
      {&kZelmarB, "-19", "Subscript out of range"},
      {&kZelmarB, "-131087", "Subscript out of range"},
      {&kZelmarB, "-131088", "Overflow"},
      {&kZelmarB, "131051", ""},
      {&kZelmarB, "131052", "Subscript out of range"},
      {&kZelmarB, "131055", "Subscript out of range"},
      {&kZelmarB, "131056", "Overflow"},
      {&kZelmarB, "131060", "Overflow"},
      {&kZelmarB, "2147483647", "Overflow"},
      {&kZelmar48, "65519", ""},
      {&kZelmar48, "65520", "Subscript out of range"},
      {&kZelmar48, "131055", "Subscript out of range"},
      {&kZelmar48, "131056", "Overflow"},
      {&kZelmar48Second, "65520", "Subscript out of range"},
  };
  for (const Case& c : cases) {
    ProgramRun run(c.reply, *c.program);
    // A break a little way into phase 1 stops the large runs; the small ones end before it.
    run.fakes.keyboard.RequestAt(40, {.break_requested = true});
    run.Go();
    EXPECT_EQ(run.Report(), c.message) << c.reply;
    if (*c.message == '\0') {
      // An empty report alone would not show that the run got anywhere, so it must have finished
      // or been broken off.
      EXPECT_TRUE(run.Completed() || run.Find("*Break*") != 0) << c.reply;
    }
  }
}

TEST(Run, SmallCountsGiveTheirElementCount) {
  struct Case {
    const char* reply;
    const char* first_group;  // the first digit line: groups of elements 2, 3, 4
  };
  // Cutting toward zero is what puts -3 with 0 and 3; rounding down would give it one element
  // fewer.
  const Case cases[] = {
      // ElementCount 3: element 4 is the scratch element.
      {"0", " 141592696920"},
      {"-3", " 141592696920"},
      {"3", " 141592696920"},
      // ElementCount 4: element 4 is the guard element.
      {"4", " 141592653592"},
      {"7", " 141592653592"},
  };
  for (const Case& c : cases) {
    ProgramRun run(c.reply);
    run.Go();
    EXPECT_EQ(run.Row(4), c.first_group) << c.reply;
  }
  // 55 / 4 is 13, as 52 / 4 is, so both counts give 16 elements and the same digit line.
  ProgramRun fifty_five("55");
  fifty_five.Go();
  EXPECT_EQ(fifty_five.Row(4),
            " 141592653589 793238462643 383279502884 197169399375 105820974944  : 60");
}

TEST(Run, ElementCountZeroAndMinusOneFailAtDifferentSeedWrites) {
  ProgramRun zero("-12"), minus_one("-16");
  zero.Go();
  minus_one.Go();
  // These two must hold before `address` is used, as it relies on the report row being there.
  ASSERT_EQ(zero.Report(), "Subscript out of range");
  ASSERT_EQ(minus_one.Report(), "Subscript out of range");
  const auto address = [](const ProgramRun& run) {
    const std::string row = run.Row(run.Find("Subscript"));
    // The address closes the report row and takes its last nine characters.
    return row.substr(row.size() - 9);
  };
  // Different addresses show that the two counts are stopped by different writes, though the
  // message is the same.
  EXPECT_NE(address(zero), address(minus_one));
  EXPECT_EQ(zero.Row(2), "") << "no progress before phase 1";
}

TEST(Run, AfterARetryTheProgressRowIsStillRow2) {
  // The carriage return ends the first reply, which is refused, and 52 answers the repeated
  // question.
  ProgramRun run("abc\r52");
  run.Go();
  EXPECT_EQ(run.Row(1), "How many digits? abc");
  EXPECT_EQ(run.Row(2), "@@@@");
  // The result is written over what the retry dialogue left on rows 3 and 4.
  EXPECT_EQ(run.Row(3), "pi = 3+.m start");
  EXPECT_EQ(run.Row(4), " 141592653589 793238462643 383279502884 197169399375 105820974944  : 60");
}

TEST(Run, FatalErrorExitStatusAndClosingPrompt) {
  struct Case {
    const ProgramConfig* program;
    int status;
    int discards_after_key;
  };
  for (const Case& c :
       {Case{&kZelmarB, 1, 1}, Case{&kZelmar48, 1, 1}, Case{&kZelmar48Second, 255, 2}}) {
    ProgramRun run("-12", *c.program);
    EXPECT_EQ(run.Go(), c.status);
    const int report = run.Find("Subscript out of range");
    // The rows checked below are counted from the report, so there is no point in going on without
    // one.
    ASSERT_NE(report, 0);
    EXPECT_EQ(run.Row(report + 1), "");
    EXPECT_EQ(run.Row(report + 2), "Hit any key to return to system");
    // One discard comes on top of those that the program makes after the key.
    EXPECT_EQ(run.fakes.keyboard.discards, 1 + c.discards_after_key);
    EXPECT_EQ(run.fakes.keyboard.keys_read, 5) << "the reply, its Enter and the closing key";
  }
}

TEST(Run, RedirectedOutputEndsAFatalErrorWithoutTheClosingPrompt) {
  ProgramRun run("-12", kZelmarB, /*console=*/false);
  EXPECT_EQ(run.Go(), 1);
  EXPECT_EQ(run.Report(), "Subscript out of range");
  EXPECT_EQ(run.Find("Hit any key"), 0);
  EXPECT_EQ(run.fakes.keyboard.keys_read, 4) << "the reply and its Enter only";
  // The copy is the same line as on the screen, with a line feed added.
  EXPECT_EQ(run.fakes.report_copy.lines, run.Row(run.Find("Subscript out of range")) + "\n")
      << "the report line goes to standard error as well";
}

TEST(Run, OnTheConsoleTheReportIsNotCopied) {
  ProgramRun run("-12");
  EXPECT_EQ(run.Go(), 1);
  EXPECT_EQ(run.Report(), "Subscript out of range");
  EXPECT_EQ(run.fakes.report_copy.lines, "");
}

TEST(Run, AFailingScreenOutputEndsTheRunThroughTheReport) {
  // While it computes: at the next break check; at the end: after the timing report.
  struct Case {
    const char* name;
    long check;  ///< 0: the failure is found as the screen is finished
    int error;
    const char* message;
  };
  const Case cases[] = {
      {"full device while computing", 30, ENOSPC, "Disk full"},
      {"file too large while computing", 30, EFBIG, "Disk full"},
      {"I/O error of a file while computing", 30, EIO, "Device I/O error"},
      {"full device at the end", 0, ENOSPC, "Disk full"},
  };
  for (const Case& c : cases) {
    ProgramRun run("52", kZelmarB, /*console=*/false);
    // A check number plants the error during the computation; 0 leaves it to be found as the
    // output is finished.
    if (c.check != 0) {
      run.fakes.keyboard.RequestAt(c.check, {.output_error = c.error});
    } else {
      run.fakes.keyboard.output_error_at_end = c.error;
    }
    EXPECT_EQ(run.Go(), 1) << c.name;
    EXPECT_EQ(run.Report(), c.message) << c.name;
    EXPECT_TRUE(run.fakes.report_copy.lines.starts_with(c.message)) << c.name;
    // The result file is created only after the computation, so a failure at check 30 leaves none,
    // while one at the end comes after the file was made.
    EXPECT_EQ(run.fakes.files.files.contains("c:\\pi.txt"), c.check == 0) << c.name;
  }
}

TEST(Run, BreakShowsBreakAndTheClosingPromptOnTheRowBelow) {
  ProgramRun run("52");
  run.fakes.keyboard.RequestAt(30, {.break_requested = true});
  // A break is not an error: the status is 0, and the closing prompt follows with no empty row
  // between, unlike after a fatal error.
  EXPECT_EQ(run.Go(), 0);
  const int row = run.Find("*Break*");
  ASSERT_NE(row, 0);
  EXPECT_EQ(run.Row(row + 1), "Hit any key to return to system");
  EXPECT_FALSE(run.fakes.files.files.contains("c:\\pi.txt"));
}

TEST(Run, AFailingPrinterEndsTheRunThroughTheReport) {
  ProgramRun run("52");
  // A single toggle turns the echo on in the middle of the computation, so the printer gets output
  // before it fails.
  run.fakes.keyboard.RequestAt(30, {.echo_toggles = 1});
  run.fakes.printer.FailAt(3, ENOSPC);
  EXPECT_EQ(run.Go(), 1);
  EXPECT_EQ(run.Report(), "Out of paper");
  const std::string& printed = run.fakes.printer.printed;
  EXPECT_FALSE(printed.empty()) << "the echo was on";
  EXPECT_EQ(printed.find("Out of paper"), std::string::npos) << "the report is not echoed";
  EXPECT_NE(run.Find("Hit any key to return to system"), 0);
}

TEST(Run, TerminateRequestEndsAtOnceWithItsStatus) {
  ProgramRun run("52");
  run.fakes.keyboard.RequestAt(30, {.terminate_status = 143});
  // The requested status comes back unchanged, with neither the break message nor a wait for a
  // key.
  EXPECT_EQ(run.Go(), 143);
  EXPECT_EQ(run.Find("Hit any key"), 0);
  EXPECT_EQ(run.Find("*Break*"), 0);
}

TEST(Run, EndOfInputAtThePromptIsReportedOnTheRowBelow) {
  // Nothing is typed here, so the question itself meets the end of the input. The report starts on
  // a row of its own and leaves the question readable.
  FakePlatform fakes(false, false);
  EXPECT_EQ(RunProgram(kZelmarB, fakes.platform), 1);
  EXPECT_EQ(fakes.display.Row(1), "How many digits?");
  EXPECT_TRUE(
      fakes.display.Row(2).starts_with("Input past end of file in module ZELMAR_B at address "));
}

}  // namespace
}  // namespace zelmar::testing
