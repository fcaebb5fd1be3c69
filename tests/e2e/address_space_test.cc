// The real programs short of memory: started with an address-space limit that lets them run a
// small request to the end, they are asked for the largest arrays they take. The limit is raised
// step by step until the arrays fit; every step below that must end through the fatal-error
// report "Out of memory", never by a crash.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/long_run.h"
#include "tests/support/programs_under_test.h"
#include "tests/support/report_line.h"
#include "tests/support/scratch_folder.h"

namespace zelmar {
namespace {

using testing::ChildLaunch;
using testing::ChildOutcome;
using testing::ScratchFolder;

struct Program : testing::ProgramUnderTest {
  /// A request for the largest arrays the program creates, and the report it ends with once
  /// they fit: ElementCount 32766 fails at the first seed write, 65519 places overflow the
  /// 16-bit writer.
  const char* largest;
  const char* after_the_arrays;
  /// Whether some limit falls between the start and the arrays. ZELMAR_B's SumArray (128 KB) is
  /// above the allocator's threshold for a mapping of its own; ZELMAR48's arrays are served from
  /// heap that the start has already reserved, so only later allocations fall short there.
  bool arrays_can_fall_short;
};

const Program kPrograms[] = {
    {testing::kZelmarB, "131052", "Subscript out of range", true},
    {testing::kZelmar48, "65519", "Overflow", false},
    {testing::kZelmar48For186, "65519", "Overflow", false},
};

ChildOutcome RunLimited(const Program& program, const std::string& reply, long limit) {
  ScratchFolder drive;
  ChildLaunch launch;
  launch.argv = {program.path};
  launch.input = reply + "\n";
  launch.directory = drive.path();
  launch.address_space_limit = limit;
  return RunChild(launch);
}

bool Completes(const ChildOutcome& outcome) {
  return outcome.exited && outcome.status == 0 &&
         outcome.output.find("(Look in C:\\PI.TXT for full readout.)") != std::string::npos;
}

/// The least address space, to 16 KB, in which a run for one place completes.
long SmallestWorkingLimit(const Program& program) {
  long fails = 1L << 20, works = 1L << 28;
  if (!Completes(RunLimited(program, "1", works))) return 0;
  while (works - fails > (16L << 10)) {
    const long middle = (fails + works) / 2;
    (Completes(RunLimited(program, "1", middle)) ? works : fails) = middle;
  }
  return works;
}

/// The last line of a transcript, without its line end.
std::string LastLine(const std::string& text) {
  if (text.empty()) return "";
  const std::size_t end = text.back() == '\n' ? text.size() - 1 : text.size();
  const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1));
}

TEST(AddressSpace, ArraysThatDoNotFitEndTheRunWithOutOfMemory) {
#ifdef ZELMAR_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#endif
  for (const Program& program : kPrograms) {
    const long working = SmallestWorkingLimit(program);
    ASSERT_NE(working, 0) << program.path << " does not run even without a tight limit";
    const std::string prompt = std::string("How many digits? ") + program.largest + "\n";
    // One letter a limit tried: N no output at all (the run never got going, or the stack could
    // not grow), A short at the arrays, L short later, F the arrays fitted.
    std::string probes;
    for (long limit = working - (512L << 10); limit < working + (2L << 20); limit += 16L << 10) {
      const std::string trial = std::string(program.path) + " " + program.largest +
                                " with an address space of " + std::to_string(limit) + " bytes";
      const ChildOutcome outcome = RunLimited(program, program.largest, limit);
      if (outcome.output.empty()) {
        probes += 'N';
        continue;
      }
      ASSERT_TRUE(outcome.exited) << trial << ": " << outcome.Describe() << "\n" << outcome.errors;
      ASSERT_EQ(outcome.status, program.fatal_status) << trial << "\n" << outcome.output;
      ASSERT_TRUE(outcome.output.starts_with(prompt)) << trial << "\n" << outcome.output;
      const std::string last_line = LastLine(outcome.output);
      if (testing::ReportMessage(last_line, program.module) == "Out of memory") {
        probes += outcome.output == prompt + "\n" + last_line + "\n" ? 'A' : 'L';
        continue;
      }
      ASSERT_NE(outcome.output.find(std::string(program.after_the_arrays) + " in module "),
                std::string::npos)
          << trial << ": neither out of memory nor past the arrays:\n"
          << outcome.output;
      probes += 'F';
      break;
    }
    const std::string from =
        "; from " + std::to_string(working - (512L << 10)) + " bytes on, by 16 KB: " + probes;
    if (program.arrays_can_fall_short) {
      EXPECT_NE(probes.find('A'), std::string::npos)
          << program.path << ": no limit left the arrays short" << from;
    }
    EXPECT_NE(probes.find_first_of("AL"), std::string::npos)
        << program.path << ": no limit left the run short of memory" << from;
    EXPECT_EQ(probes.back(), 'F') << program.path << ": the arrays never fitted: " << probes;
    RecordProperty(program.path, probes);
  }
}

}  // namespace
}  // namespace zelmar
