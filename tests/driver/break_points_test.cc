// Break, pause and print-echo requests at every break check of whole runs: the break point moves
// one check at a time until a run ends before reaching it, and each trial is held against an
// undisturbed run of the same program and size.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "driver/programs.h"
#include "platform/cell_grid.h"
#include "tests/driver/recorded_run.h"

namespace zelmar::testing {
namespace {

struct Size {
  const ProgramConfig* program;
  std::int32_t DigitCount;
};

std::string Name(const ::testing::TestParamInfo<Size>& info) {
  const std::int32_t digits = info.param.DigitCount;
  const std::string count = digits < 0 ? "minus" + std::to_string(-digits) : std::to_string(digits);
  return std::string(info.param.program == &kZelmarB ? "ZelmarB" : "Zelmar48") + "_" + count;
}

void PrintTo(const Size& size, std::ostream* out) {
  *out << size.program->module_name << ", DigitCount " << size.DigitCount;
}

// ElementCount 1 (no iteration in any phase), 3 (one group, the scratch element written), 12 (a
// multiple of 3), 16 (one full digit line), 20 (remainder 2: a guard element left out) and 33
// (two full lines and a group).
const Size kSizes[] = {
    {&kZelmarB, -8}, {&kZelmarB, 0},   {&kZelmarB, 36},  {&kZelmarB, 52},
    {&kZelmarB, 68}, {&kZelmarB, 120}, {&kZelmar48, 52},
};

/// The screen a person sees after a break: the screen as it stood at the break check, "*Break*"
/// written from the cursor, and "Hit any key to return to system" on the row below, each text
/// ending its line. Colours of the cells the break writes are not predicted (they are the
/// colours in force); every other cell keeps its character and colour.
class BreakScreen {
 public:
  explicit BreakScreen(const FakeDisplay& before)
      : cells_(before.cells()), row_(before.cursor_row), column_(before.cursor_column) {
    Write("*Break*");
    EndLine();
    Write("Hit any key to return to system");
    EndLine();
  }

  /// The first difference from `after`, or "".
  std::string DifferenceFrom(const FakeDisplay& after) const {
    for (int r = 1; r <= CellGrid::kRows; ++r) {
      for (int c = 1; c <= CellGrid::kColumns; ++c) {
        const CellGrid::Cell& want = cells_.at(r, c);
        const CellGrid::Cell& got = after.cell(r, c);
        const bool written = written_.at(r, c).ch == kWrittenMark;
        if (got.ch != want.ch || (!written && got.colour != want.colour)) {
          return "row " + std::to_string(r) + " column " + std::to_string(c) + ": shows \"" +
                 after.Row(r) + "\"";
        }
      }
    }
    return "";
  }

 private:
  // The cells the break writes carry this mark in `written_`, which scrolls with `cells_`.
  static constexpr unsigned char kWrittenMark = 'w';

  void Write(const std::string& text) {
    for (char ch : text) {
      if (column_ > CellGrid::kColumns) EndLine();
      cells_.Set(row_, column_, CellGrid::Cell{static_cast<unsigned char>(ch), CellGrid::kWhite});
      written_.Set(row_, column_, CellGrid::Cell{kWrittenMark, CellGrid::kWhite});
      ++column_;
    }
  }
  void EndLine() {
    if (row_ >= CellGrid::kScrollRows) {
      row_ = CellGrid::kScrollRows;
      cells_.ScrollUp(CellGrid::kWhite);
      written_.ScrollUp(CellGrid::kWhite);
    } else {
      ++row_;
    }
    column_ = 1;
  }

  CellGrid cells_;
  CellGrid written_;
  int row_, column_;
};

class BreakPoints : public ::testing::TestWithParam<Size> {
 protected:
  void SetUp() override {
    reference_.Go();
    ASSERT_TRUE(reference_.Completed());
    ASSERT_TRUE(reference_.File().has_value());
  }

  /// The display of a completed trial is the undisturbed one, cell for cell.
  void ExpectSameDisplay(const FakeDisplay& shown, const std::string& trial) const {
    for (int r = 1; r <= 25; ++r) {
      ASSERT_EQ(shown.Row(r), reference_.fakes.display.Row(r)) << trial << ", row " << r;
      for (int c = 1; c <= 80; ++c) {
        ASSERT_EQ(shown.cell(r, c).colour, reference_.fakes.display.cell(r, c).colour)
            << trial << ", row " << r << " column " << c;
      }
    }
  }

  const ProgramConfig& program() const { return *GetParam().program; }
  std::int32_t digits() const { return GetParam().DigitCount; }

  RecordedRun reference_{*GetParam().program, GetParam().DigitCount};
};

TEST_P(BreakPoints, BreakAtEveryCheck) {
  long check = 1;
  for (;; ++check) {
    const std::string trial = "break at check " + std::to_string(check);
    RecordedRun run(program(), digits());
    run.fakes.keyboard.RequestAt(check, {.break_requested = true});
    run.SnapshotAt(check);
    const int status = run.Go();
    if (!run.snapshot()) {
      // The run ended before this check: it is the undisturbed run.
      EXPECT_TRUE(run.Completed()) << trial;
      EXPECT_EQ(run.File(), reference_.File()) << trial;
      break;
    }
    ASSERT_EQ(status, 0) << trial;
    ASSERT_EQ(BreakScreen(*run.snapshot()).DifferenceFrom(run.fakes.display), "") << trial;
    const long length = reference_.FileLengthAtCheck(check);
    if (length < 0) {
      ASSERT_FALSE(run.File().has_value()) << trial << ": no file before the file pass";
    } else {
      ASSERT_EQ(run.File(), reference_.File()->substr(0, static_cast<std::size_t>(length)))
          << trial << ": the file holds what was written before the break";
    }
    ASSERT_TRUE(run.fakes.printer.printed.empty()) << trial;
  }
  EXPECT_EQ(check, reference_.checks() + 1) << "every check of the run was a break point";
}

TEST_P(BreakPoints, PauseAtEveryCheckChangesNothing) {
  long check = 1;
  for (;; ++check) {
    const std::string trial = "pause at check " + std::to_string(check);
    RecordedRun run(program(), digits());
    run.fakes.keyboard.RequestAt(check, {.pause = true});
    ASSERT_EQ(run.Go(), 0) << trial;
    ExpectSameDisplay(run.fakes.display, trial);
    ASSERT_EQ(run.File(), reference_.File()) << trial;
    ASSERT_EQ(run.fakes.clock.readings, reference_.fakes.clock.readings) << trial;
    if (run.fakes.keyboard.pause_waits == 0) break;  // the run ended before this check
    ASSERT_EQ(run.fakes.keyboard.pause_waits, 1) << trial;
    ASSERT_EQ(run.fakes.display.key_waits, reference_.fakes.display.key_waits + 1)
        << trial << ": the screen is shown before the pause holds";
  }
  EXPECT_EQ(check, reference_.checks() + 1) << "every check of the run was a pause point";
}

TEST_P(BreakPoints, PrintEchoBetweenTwoChecksPrintsWhatTheConsoleWroteMeanwhile) {
  const long last = reference_.checks();
  for (long on = 1; on <= last; ++on) {
    // Off at the next check, the one after, some way on, or never.
    for (const long off : {on + 1, on + 2, on + 97, 0L}) {
      const std::string trial =
          "echo on at check " + std::to_string(on) + ", off at " + std::to_string(off);
      RecordedRun run(program(), digits());
      run.fakes.keyboard.RequestAt(on, {.echo_toggles = 1});
      if (off != 0) run.fakes.keyboard.RequestAt(off, {.echo_toggles = 1});
      ASSERT_EQ(run.Go(), 0) << trial;
      ExpectSameDisplay(run.fakes.display, trial);
      ASSERT_EQ(run.File(), reference_.File()) << trial;
      ASSERT_EQ(run.fakes.printer.printed, reference_.ConsoleBytesBetween(on, off)) << trial;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, BreakPoints, ::testing::ValuesIn(kSizes), Name);

}  // namespace
}  // namespace zelmar::testing
