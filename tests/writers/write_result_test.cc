/*
 * Runs WriteResult on a fake screen, keyboard, clock and file store and compares the exact text
 * left on the screen and in the result file. A test sets elements in a WriterFixture, calls Write,
 * then reads screen rows or File(). The writer finishes the screen copy before it creates the
 * file, and the tests of overflow, failed creation and breaks rest on that order. The last two
 * tests move a single break or file failure one step later per run until a run completes, and hold
 * what was left against CompleteFile.
 */
#include "writers/write_result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "console/console.h"
#include "tests/support/fake_platform.h"

namespace zelmar::testing {
namespace {

// Must equal the writer's own path constant, since the fake file store is looked up by this exact
// string.
constexpr const char* kPath = "c:\\pi.txt";
// Places 1 to 60 of pi, four to an element.
constexpr std::int32_t kPiElements[] = {1415, 9265, 3589, 7932, 3846, 2643, 3832, 7950,
                                        2884, 1971, 6939, 9375, 1058, 2097, 4944};

/// A run's inputs for the writer: SumArray with elements 2.. set, the rest zero.
struct WriterFixture {
  // The upper index element_count + 1 is enough for the writer: with N elements it reads up to
  // index 3 * (N / 3) + 1.
  explicit WriterFixture(std::int16_t element_count, bool interactive = true)
      : fakes(interactive, interactive),
        console(fakes.platform, ConsoleOptions{"ZELMAR_B", 1}),
        ElementCount(element_count),
        SumArray(DigitArray<std::int32_t>::Create(element_count + 1, INT64_MAX)) {
    // The digit block starts at element 2 and prints "pi = 3+." as fixed text, so this value does
    // not show in the output.
    SumArray[1] = 3;
    // Five readings: Write takes the first as the start, and the seconds, minutes, hours and days
    // lines take one each, in that order.
    fakes.clock.Script(
        {{12, 0, 0, 0}, {12, 0, 12, 34}, {12, 0, 24, 68}, {12, 1, 0, 0}, {13, 0, 0, 0}});
  }

  // The start must be read before WriteResult runs; otherwise the timing lines would be shifted by
  // one scripted reading.
  void Write(CountingWidth width, std::int32_t DigitCount) {
    const float start = console.ClockReading();
    WriteResult(width, ElementCount, ResultInputs{SumArray, DigitCount, start}, console);
  }

  // Throws std::out_of_range when no file was created, so tests that may end without one check
  // contains() first.
  std::string File() const { return fakes.files.files.at(kPath); }
  std::string Row(int row) const { return fakes.display.Row(row); }

  // Declared before `console`, which is built from fakes.platform; members are initialised in
  // declaration order.
  FakePlatform fakes;
  Console console;
  std::int16_t ElementCount;
  DigitArray<std::int32_t> SumArray;
};

// Each line divides its own reading's distance from 12:00:00. Minutes: 24.68 s is held as
// 24.6796875, and / 60 gives .4113281; hours: 60 / 3600; days: 3600 / 86400.
constexpr const char* kTimingLines =
    "... computed in:  12.33984  seconds\r\n"  // 12:00:12.34 is held to 1/256 s
    "... computed in:  .4113281  minutes\r\n"
    "... computed in:  1.666667E-02  hours\r\n"
    "... computed in:  4.166667E-02  days\r\n";

TEST(WriteResult, FiftyTwoDigitsGiveTheWorkedExampleOnScreenAndInTheFile) {
  for (const CountingWidth width : {CountingWidth::k32Bit, CountingWidth::k16Bit}) {
    WriterFixture run(16);
    // 16 / 3 gives 5 groups, which use elements 2 to 16; element 17 stays zero and is not printed.
    // The 52 passed to Write shows only in the "Pi to" line, while the block still runs to 60
    // places.
    for (int k = 0; k < 15; ++k) run.SumArray[k + 2] = kPiElements[k];
    run.console.screen().Locate(3, 1);
    run.Write(width, 52);

    const std::string digit_line =
        " 141592653589 793238462643 383279502884 197169399375 105820974944  : 60 ";
    EXPECT_EQ(run.File(),
              "pi = 3+.\r\n" + digit_line + "\r\n \r\n\r\nPi to  52  digits...\r\n" + kTimingLines);
    EXPECT_EQ(run.Row(3), "pi = 3+.");
    EXPECT_EQ(run.Row(4),
              " 141592653589 793238462643 383279502884 197169399375 105820974944  : 60");
    EXPECT_EQ(run.Row(5), "");  // the closing space
    EXPECT_EQ(run.fakes.display.cell(5, 1).ch, ' ');
    EXPECT_EQ(run.Row(6), "");
    EXPECT_EQ(run.console.screen().row(), 7);
    EXPECT_EQ(run.console.screen().column(), 1);
  }
}

struct BlockCase {
  const char* name;
  std::int16_t ElementCount;
  std::vector<std::int32_t> elements;  // from element 2 on
  const char* block;                   // the digit block in the file
};

// Fields keep the last four characters of "0000" plus the number: 10000 gives "0000", -5 gives
// "00-5", and -2147483648 gives "3648". Elements left over after the last full group of three are
// dropped.
TEST(WriteResult, DigitBlockLayout) {
  const BlockCase cases[] = {
      {"no group", 1, {}, "pi = 3+.\r\n \r\n\r\n"},
      {"one group with the element behind the last normalised one",
       3,
       {1415, 9269, -6920},
       "pi = 3+.\r\n 141592696920 \r\n\r\n"},
      {"scratch element above 9999", 3, {1415, 9269, 14807}, "pi = 3+.\r\n 141592694807 \r\n\r\n"},
      {"scratch element -356", 3, {1415, 9269, -356}, "pi = 3+.\r\n 14159269-356 \r\n\r\n"},
      {"scratch element -5", 3, {1415, 9269, -5}, "pi = 3+.\r\n 1415926900-5 \r\n\r\n"},
      {"elements at 10000 and at the 32-bit limits",
       6,
       {10000, 2147483647, -2147483647 - 1, 1, 2, 3},
       "pi = 3+.\r\n 000036473648 000100020003 \r\n\r\n"},
      {"leading zeros", 4, {5, 265, 0}, "pi = 3+.\r\n 000502650000 \r\n\r\n"},
      {"guard element after the last group is not written",
       5,
       {1, 2, 3, 4},
       "pi = 3+.\r\n 000100020003 \r\n\r\n"},
      {"seven groups", 22, std::vector<std::int32_t>(21, 1111),
       "pi = 3+.\r\n 111111111111 111111111111 111111111111 111111111111 111111111111  : 60 \r\n"
       " 111111111111 111111111111 \r\n\r\n"},
  };
  for (const BlockCase& c : cases) {
    WriterFixture run(c.ElementCount);
    for (std::size_t k = 0; k < c.elements.size(); ++k) {
      run.SumArray[static_cast<std::int32_t>(k) + 2] = c.elements[k];
    }
    run.Write(CountingWidth::k32Bit, 0);
    // Cuts the file off before the summary, so the DigitCount of 0 and the timing lines play no
    // part here.
    EXPECT_EQ(run.File().substr(0, run.File().find("Pi to")), c.block) << c.name;
  }
}

TEST(WriteResult, RunningDigitCountAbove32767IsWrittenInFullWith32BitCounting) {
  WriterFixture run(8205);  // DigitCount 32808
  run.Write(CountingWidth::k32Bit, 32808);
  const std::string file = run.File();
  std::size_t line_start = 0;
  // Skips 547 line ends, the heading's and those of 546 digit lines, to land on the line that ends
  // with group 2735: 12 * 2735 = 32820.
  for (int line = 0; line < 547; ++line) line_start = file.find("\r\n", line_start) + 2;
  const std::string line_547 = file.substr(line_start, file.find("\r\n", line_start) - line_start);
  EXPECT_EQ(line_547.size(), 65u + 3 + 7);
  EXPECT_TRUE(line_547.ends_with("  : 32820 ")) << line_547;
}

// The running count is computed only at every fifth group. The last one here is 12 * 2730 = 32760,
// which fits 16 bits; groups 2731 to 2734 print no count, though 12 * 2731 = 32772 would not fit.
TEST(WriteResult, SixteenBitCountingMatchesUpTo2734Groups) {
  WriterFixture wide(8204), narrow(8204);
  for (std::int32_t i = 2; i <= 8205; ++i) wide.SumArray[i] = narrow.SumArray[i] = (i * 37) % 10000;
  wide.Write(CountingWidth::k32Bit, 32807);
  narrow.Write(CountingWidth::k16Bit, 32807);
  EXPECT_EQ(wide.File(), narrow.File());
  EXPECT_NE(narrow.File().find("  : 32760 \r\n"), std::string::npos);
  EXPECT_EQ(narrow.File().find("  : 32772 "), std::string::npos);
}

TEST(WriteResult, SixteenBitCountingOverflowsAtGroup2735BeforeTheFileIsOpened) {
  WriterFixture run(8205);
  run.fakes.files.files[kPath] = "an earlier result";
  try {
    run.Write(CountingWidth::k16Bit, 32808);
    FAIL() << "no overflow";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.what(), "Overflow");
  }
  EXPECT_EQ(run.fakes.files.files.at(kPath), "an earlier result");
  // The overflow comes in the screen copy, so no file operation has been made and the earlier file
  // is untouched.
  EXPECT_TRUE(run.fakes.files.log.empty());
  const Screen& screen = run.console.screen();
  const std::string last = screen.RowText(screen.row());
  // The "  :" is printed before the count is multiplied out, so the last row holds five groups of
  // 13 characters and those three, with no number.
  EXPECT_EQ(last.size(), 65u + 3);
  EXPECT_TRUE(last.ends_with("  :")) << last;
  EXPECT_EQ(run.Row(screen.row() - 1).substr(65), "  : 32760");
}

TEST(WriteResult, AnExistingFileIsReplaced) {
  WriterFixture run(1);
  // Longer than the new result, so leftover old content would show in the comparison.
  run.fakes.files.files[kPath] = std::string(10000, 'x');
  run.Write(CountingWidth::k32Bit, -8);
  EXPECT_EQ(run.File(), std::string("pi = 3+.\r\n \r\n\r\nPi to -8  digits...\r\n") + kTimingLines);
}

TEST(WriteResult, FailureToCreateTheFileLeavesTheConsoleBlockAndNoFile) {
  WriterFixture run(16);
  run.console.screen().Locate(3, 1);
  // Operation 1 is the creation of the file, by which time the screen copy is complete.
  run.fakes.files.FailAt(1, EACCES);
  try {
    run.Write(CountingWidth::k32Bit, 52);
    FAIL() << "no failure";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.what(), "Path/File access error");
  }
  EXPECT_FALSE(run.fakes.files.files.contains(kPath));
  EXPECT_EQ(run.Row(3), "pi = 3+.");
  EXPECT_EQ(run.Row(4).substr(66), " : 60");
  EXPECT_EQ(run.console.screen().row(), 7);
}

/// The complete file of a small run, as a reference for the broken-off ones.
std::string CompleteFile(std::int16_t element_count) {
  // Elements stay zero and DigitCount is 52; runs compared with this text must use the same
  // inputs.
  WriterFixture run(element_count);
  run.Write(CountingWidth::k32Bit, 52);
  return run.File();
}

TEST(WriteResult, ABreakLeavesNoFileOrAPrefixOfTheCompleteFile) {
  const std::string complete = CompleteFile(16);
  bool reached_end = false;
  bool saw_console_break = false, saw_file_break = false;
  for (long check = 1; !reached_end; ++check) {
    WriterFixture run(16);
    // Counts on from the checks already made, so that `check` numbers those made during Write.
    run.fakes.keyboard.RequestAt(run.fakes.keyboard.checks + check, {.break_requested = true});
    try {
      run.Write(CountingWidth::k32Bit, 52);
      // Reached once the requested check lies beyond the last one Write makes, which ends the
      // loop.
      reached_end = true;
      EXPECT_EQ(run.File(), complete);
    } catch (const BreakRequest&) {
      // No file yet means that the break fell in the screen copy or just before the file was
      // created.
      if (!run.fakes.files.files.contains(kPath)) {
        saw_console_break = true;
        continue;
      }
      saw_file_break = true;
      const std::string partial = run.File();
      EXPECT_EQ(complete.compare(0, partial.size(), partial), 0) << "break at check " << check;
    }
  }
  EXPECT_TRUE(saw_console_break);
  EXPECT_TRUE(saw_file_break);
}

TEST(WriteResult, FileFailuresGiveTheirMessagesAndKeepWhatWasWritten) {
  struct FailureCase {
    int error;
    const char* at_open;
    const char* later;
  };
  // The same error can read differently at creation and later: ENOSPC gives "Too many files" at
  // first, then "Disk full".
  const FailureCase cases[] = {
      {ENOENT, "Path not found", "Device I/O error"},
      {EACCES, "Path/File access error", "Device I/O error"},
      {EROFS, "Permission denied", "Device I/O error"},
      {EMFILE, "Too many files", "Device I/O error"},
      {ENOSPC, "Too many files", "Disk full"},
      {EFBIG, "Device I/O error", "Disk full"},
      {ENXIO, "Disk not ready", "Disk not ready"},
#ifdef EMEDIUMTYPE
      {EMEDIUMTYPE, "Disk-media error", "Disk-media error"},
#endif
      {EIO, "Device I/O error", "Device I/O error"},
  };
  const std::string complete = CompleteFile(16);
  for (const FailureCase& c : cases) {
    for (int operation = 1;; ++operation) {
      WriterFixture run(16);
      run.fakes.files.FailAt(operation, c.error);
      try {
        run.Write(CountingWidth::k32Bit, 52);
        // Write may return normally only if the chosen operation was not reached; a failure that
        // was swallowed is caught here.
        EXPECT_FALSE(run.fakes.files.failed()) << "error " << c.error << " op " << operation;
        break;
      } catch (const FatalError& error) {
        EXPECT_STREQ(error.what(), operation == 1 ? c.at_open : c.later)
            << "error " << c.error << " at operation " << operation;
        // After a failed creation there is no file to read, and File() would throw.
        if (operation > 1) {
          const std::string partial = run.File();
          EXPECT_EQ(complete.compare(0, partial.size(), partial), 0)
              << "error " << c.error << " at operation " << operation;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zelmar::testing
