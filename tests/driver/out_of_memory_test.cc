// Lack of memory at every allocation of a run: the n-th allocation made while a run is armed
// fails, once (failing_allocator.h); n moves one step at a time until a run completes without
// reaching it. The digit arrays are taken with the non-throwing array form, so their failures are
// counted apart as well.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "driver/programs.h"
#include "driver/run.h"
#include "tests/driver/failing_allocator.h"
#include "tests/support/fake_platform.h"
#include "tests/support/report_line.h"
#include "tests/support/scripted_run.h"

namespace zelmar::testing {
namespace {

/// One run with `reply` typed and a key for the closing prompt; only the run itself is armed.
struct Trial {
  Trial(const ProgramConfig& config, const std::string& reply, Counted counted, long fail_at) {
    ScriptKeys(fakes.keyboard, reply);
    testing::ArmAllocationFault(AllocationFault{counted, fail_at, /*lasting=*/false});
    status = RunProgram(config, fakes.platform);
    fired = testing::RefusedAllocations() != 0;
    testing::DisarmAllocationFault();
  }

  /// The row that holds a fatal-error report, and its message; 0 and "" when there is none.
  std::pair<int, std::string> Report(const char* module) const {
    for (int r = 1; r <= 25; ++r) {
      std::string message = testing::ReportMessage(fakes.display.Row(r), module);
      if (!message.empty()) return {r, message};
    }
    return {0, ""};
  }
  bool Completed() const {
    return fakes.display.Text().find("(Look in C:\\PI.TXT for full readout.)") != std::string::npos;
  }

  FakePlatform fakes;
  int status = -1;
  bool fired = false;
};

const ProgramConfig* const kPrograms[] = {&kZelmarB, &kZelmar48, &kZelmar48Second};

TEST(OutOfMemory, EachDigitArrayThatCannotBeHadEndsTheRunThroughTheReport) {
  for (const ProgramConfig* program : kPrograms) {
    long array = 1;
    for (;; ++array) {
      const std::string trial =
          std::string(program->module_name) + ", digit array " + std::to_string(array);
      Trial run(*program, "52", Counted::kNothrowArray, array);
      if (!run.fired) {
        EXPECT_TRUE(run.Completed()) << trial;
        break;
      }
      EXPECT_EQ(run.status, program->fatal_exit_status) << trial;
      // The arrays are made right after the reply: no progress, the report below an empty row.
      EXPECT_EQ(run.fakes.display.Row(1), "How many digits? 52") << trial;
      EXPECT_EQ(run.fakes.display.Row(2), "") << trial;
      EXPECT_EQ(run.Report(program->module_name), std::make_pair(3, std::string("Out of memory")))
          << trial;
      EXPECT_EQ(run.fakes.display.Row(4), "") << trial;
      EXPECT_EQ(run.fakes.display.Row(5), "Hit any key to return to system") << trial;
      EXPECT_TRUE(run.fakes.files.files.empty()) << trial;
    }
    EXPECT_EQ(array, 3) << program->module_name << ": SumArray and TermArray, each in turn";
  }
}

TEST(OutOfMemory, AnyAllocationThatFailsEndsTheRunThroughTheReport) {
  struct Case {
    const ProgramConfig* program;
    const char* reply;
  };
  for (const Case& c :
       {Case{&kZelmarB, "52"}, Case{&kZelmarB, "-8"}, Case{&kZelmar48Second, "68"}}) {
    Trial complete(*c.program, c.reply, Counted::kEvery, 0);
    ASSERT_TRUE(complete.Completed()) << c.reply;
    const std::string file = complete.fakes.files.files.at("c:\\pi.txt");
    long allocation = 1;
    for (;; ++allocation) {
      const std::string trial = std::string(c.program->module_name) + ", DigitCount " + c.reply +
                                ", allocation " + std::to_string(allocation);
      Trial run(*c.program, c.reply, Counted::kEvery, allocation);
      if (!run.fired) {
        EXPECT_TRUE(run.Completed()) << trial;
        break;
      }
      const auto [row, message] = run.Report(c.program->module_name);
      ASSERT_EQ(message, "Out of memory") << trial << ", the screen:\n" << run.fakes.display.Text();
      EXPECT_EQ(run.status, c.program->fatal_exit_status) << trial;
      EXPECT_EQ(run.fakes.display.Row(row + 1), "") << trial;
      EXPECT_EQ(run.fakes.display.Row(row + 2), "Hit any key to return to system") << trial;
      const auto it = run.fakes.files.files.find("c:\\pi.txt");
      if (it != run.fakes.files.files.end()) {
        EXPECT_TRUE(file.starts_with(it->second)) << trial << ": the file is a prefix";
      }
    }
    EXPECT_GT(allocation, 2) << c.reply;
  }
}

}  // namespace
}  // namespace zelmar::testing
