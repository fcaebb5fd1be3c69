// A fault at every operation on the result file, for every class of error number: the failing
// operation moves one step at a time until a run completes without reaching it.

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "driver/programs.h"
#include "tests/driver/recorded_run.h"
#include "tests/support/report_line.h"

namespace zelmar::testing {
namespace {

// The message depends on the operation as well as on the number: ENOSPC reads "Too many files"
// when the file is created but "Disk full" once it is being written.
struct ErrorClass {
  int error;
  const char* name;
  const char* at_open;  ///< the message when creating the file fails
  const char* later;    ///< the message when a write, the sync or the close fails
};

const ErrorClass kErrorClasses[] = {
    {ENOENT, "ENOENT", "Path not found", "Device I/O error"},
    {EACCES, "EACCES", "Path/File access error", "Device I/O error"},
    {EROFS, "EROFS", "Permission denied", "Device I/O error"},
    {EMFILE, "EMFILE", "Too many files", "Device I/O error"},
    {ENOSPC, "ENOSPC", "Too many files", "Disk full"},
    {EFBIG, "EFBIG", "Device I/O error", "Disk full"},
    {ENXIO, "ENXIO", "Disk not ready", "Disk not ready"},
    {EMEDIUMTYPE, "EMEDIUMTYPE", "Disk-media error", "Disk-media error"},
    {EIO, "EIO", "Device I/O error", "Device I/O error"},
    {4242, "an unknown error number", "Device I/O error", "Device I/O error"},
};

struct Size {
  const ProgramConfig* program;
  std::int32_t DigitCount;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Size;
// without it a failure would show the parameter as raw bytes.
void PrintTo(const Size& size, std::ostream* out) {
  *out << size.program->module_name << " (fatal exit status " << size.program->fatal_exit_status
       << "), DigitCount " << size.DigitCount;
}

std::string Name(const ::testing::TestParamInfo<Size>& info) {
  const std::int32_t digits = info.param.DigitCount;
  // GoogleTest names can't hold a minus sign, so -8 becomes minus8 and the whole name
  // ZelmarB_minus8.
  const std::string count = digits < 0 ? "minus" + std::to_string(-digits) : std::to_string(digits);
  const ProgramConfig* p = info.param.program;
  // The programs are told apart by address. Any other configuration would also be named
  // Zelmar48Second, so a new one needs its own branch to keep the names unique.
  const char* program = p == &kZelmarB    ? "ZelmarB"
                        : p == &kZelmar48 ? "Zelmar48"
                                          : "Zelmar48Second";
  return std::string(program) + "_" + count;
}

const Size kSizes[] = {
    {&kZelmarB, -8},  {&kZelmarB, 0},   {&kZelmarB, 52},        {&kZelmarB, 68},
    {&kZelmarB, 120}, {&kZelmar48, 52}, {&kZelmar48Second, 52},
};

class FileFaults : public ::testing::TestWithParam<Size> {
 protected:
  void SetUp() override {
    reference_.Go();
    ASSERT_TRUE(reference_.Completed());
    ASSERT_TRUE(reference_.shown_at_open().has_value());
    ASSERT_EQ(reference_.shown_at_open()->cursor_column, 1) << "the block ends its lines";
    // The report goes one row below the cursor and the closing prompt three below, so a cursor on
    // row 21 is the lowest that passes.
    ASSERT_LE(reference_.shown_at_open()->cursor_row + 3, 24) << "the report needs no scrolling";
  }

  /// The console block complete as it stood when the file was created, then on the row below the
  /// cursor the report with `message`, and the closing prompt below an empty row.
  void ExpectReport(const FakeDisplay& shown, const std::string& message,
                    const std::string& trial) const {
    // A failed ASSERT here leaves only this function, so the calling test goes on to its remaining
    // checks and faults.
    const FakeDisplay& block = *reference_.shown_at_open();
    const int cursor = block.cursor_row;
    for (int r = 1; r < cursor; ++r) {
      ASSERT_EQ(shown.Row(r), block.Row(r)) << trial << ", row " << r;
    }
    ASSERT_EQ(shown.Row(cursor), "") << trial;
    ASSERT_EQ(testing::ReportMessage(shown.Row(cursor + 1), GetParam().program->module_name),
              message)
        << trial << ": the report row shows \"" << shown.Row(cursor + 1) << "\"";
    ASSERT_EQ(shown.Row(cursor + 2), "") << trial;
    ASSERT_EQ(shown.Row(cursor + 3), "Hit any key to return to system") << trial;
    for (int r = cursor + 4; r <= 25; ++r) ASSERT_EQ(shown.Row(r), "") << trial << ", row " << r;
  }

  // GoogleTest sets the parameter before it constructs the fixture, so GetParam() works in this
  // initializer. The run itself starts only with Go() in SetUp.
  RecordedRun reference_{*GetParam().program, GetParam().DigitCount};
};

TEST_P(FileFaults, EveryOperationFailsInTurnWithEveryErrorClass) {
  const std::string complete = reference_.File().value();
  for (const ErrorClass& error : kErrorClasses) {
    int operation = 1;
    for (;; ++operation) {
      const std::string trial =
          std::string(error.name) + " at file operation " + std::to_string(operation);
      // Each step takes a new RecordedRun, so no file or screen content carries over from the
      // fault before.
      RecordedRun run(*GetParam().program, GetParam().DigitCount);
      run.fakes.files.FailAt(operation, error.error);
      const int status = run.Go();
      // No fault was hit, so the count is already past the run's last operation: this run must
      // match the reference, and the sweep for this error ends.
      if (!run.fakes.files.failed()) {
        EXPECT_TRUE(run.Completed()) << trial;
        EXPECT_EQ(status, 0) << trial;
        EXPECT_EQ(run.File(), complete) << trial;
        break;
      }
      ASSERT_EQ(status, GetParam().program->fatal_exit_status) << trial;
      const bool opening = operation == 1;
      ASSERT_EQ(run.fakes.files.log.at(0), "open c:\\pi.txt") << trial;
      ExpectReport(run.fakes.display, opening ? error.at_open : error.later, trial);
      if (opening) {
        ASSERT_FALSE(run.File().has_value()) << trial << ": no file is made";
      } else {
        // The failing operation must add nothing to the file: a fault at operation 3 leaves the
        // length that the reference had after operation 2.
        const long kept = reference_.FileLengthAfterOperation(operation - 1);
        ASSERT_EQ(run.File(), complete.substr(0, static_cast<std::size_t>(kept)))
            << trial << ": the file keeps what was written before the fault";
      }
    }
    // The loop stops one past the last fault point: with 6 operations, faults hit 1 to 6 and the
    // seventh run completes.
    EXPECT_EQ(operation, reference_.fakes.files.operations + 1)
        << error.name << ": every file operation of the run was a fault point";
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileFaults, ::testing::ValuesIn(kSizes), Name);

}  // namespace
}  // namespace zelmar::testing
