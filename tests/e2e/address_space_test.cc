// The real programs short of memory: asked for the largest arrays they take, under every
// address-space limit, a page apart, from the smallest in which the program is loaded at all to
// the first in which the arrays fit. Every one of them must end through the fatal-error report
// "Out of memory" with the program's fatal exit status, never by an abort or a crash.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/long_run.h"
#include "tests/support/programs_under_test.h"
#include "tests/support/report_line.h"
#include "tests/support/scratch_folder.h"

namespace zelmar::testing {
namespace {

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

ChildOutcome RunLimited(const Program& program, const std::vector<std::string>& arguments,
                        const std::string& input, long limit) {
  ScratchFolder drive;
  ChildLaunch launch;
  launch.argv = {program.path};
  launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
  launch.input = input;
  launch.directory = drive.path();
  launch.address_space_limit = limit;
  return RunChild(launch);
}

constexpr long kPage = 4L << 10;

/// The least address space, to the page, in which the program is loaded at all: below it the
/// loader fails (exit status 127, as a failed exec) before anything of the program runs. Just
/// above it the runtime may be loaded without the room it keeps for an exception made when memory
/// has run out, so the sweep begins here and not where `--version` first answers.
long SmallestLoadingLimit(const Program& program) {
  const auto loads = [&](long limit) {
    const ChildOutcome outcome = RunLimited(program, {"--version"}, "", limit);
    return !(outcome.exited && outcome.status == 127);
  };
  long fails = 1L << 20, works = 1L << 28;
  if (!loads(works)) return 0;
  while (works - fails > kPage) {
    const long middle = (fails + works) / 2 / kPage * kPage;
    (loads(middle) ? works : fails) = middle;
  }
  return works;
}

/// The last line of a text, without its line end.
std::string LastLine(const std::string& text) {
  if (text.empty()) return "";
  const std::size_t end = text.back() == '\n' ? text.size() - 1 : text.size();
  const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1));
}

TEST(AddressSpace, EveryLimitFromTheStartOnEndsThroughTheReport) {
#ifdef ZELMAR_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#endif
  for (const Program& program : kPrograms) {
    const long start = SmallestLoadingLimit(program);
    ASSERT_NE(start, 0) << program.path << " does not start even without a tight limit";
    const std::string prompt = std::string("How many digits? ") + program.largest + "\n";
    // One letter a limit tried, page by page: S short of memory before the prompt (the run
    // could not be set up), A short at the arrays, L short later, F the arrays fitted.
    std::string probes;
    for (long limit = start; probes.empty() || probes.back() != 'F'; limit += kPage) {
      ASSERT_LT(limit, start + (64L << 20)) << program.path << ": the arrays never fitted";
      const std::string trial = std::string(program.path) + " " + program.largest +
                                " with an address space of " + std::to_string(limit) + " bytes";
      // Even the shortest use of the program is cut short only through the report.
      const ChildOutcome version = RunLimited(program, {"--version"}, "", limit);
      ASSERT_TRUE(version.exited) << trial << ", --version: " << version.Describe();
      if (version.status != 0) {
        ASSERT_EQ(version.status, program.fatal_status) << trial << ", --version";
        ASSERT_EQ(testing::ReportMessage(LastLine(version.output), program.module), "Out of memory")
            << trial << ", --version:\n"
            << version.output;
      }
      const ChildOutcome outcome =
          RunLimited(program, {}, std::string(program.largest) + "\n", limit);
      ASSERT_TRUE(outcome.exited) << trial << ": " << outcome.Describe() << "\n" << outcome.errors;
      ASSERT_EQ(outcome.status, program.fatal_status) << trial << "\n" << outcome.output;
      const std::string report = LastLine(outcome.output);
      // Standard output is a pipe: the report line reaches standard error too, and alone.
      ASSERT_EQ(outcome.errors, report + "\n") << trial << "\n" << outcome.output;
      if (testing::ReportMessage(report, program.module) == "Out of memory") {
        if (outcome.output == report + "\n" || outcome.output == "\n" + report + "\n") {
          probes += 'S';  // from the start-up's own report, or from the console's
        } else {
          ASSERT_TRUE(outcome.output.starts_with(prompt)) << trial << "\n" << outcome.output;
          probes += outcome.output == prompt + "\n" + report + "\n" ? 'A' : 'L';
        }
        continue;
      }
      ASSERT_EQ(testing::ReportMessage(report, program.module), program.after_the_arrays)
          << trial << ": neither out of memory nor past the arrays:\n"
          << outcome.output;
      probes += 'F';
    }
    const std::string from = "; from " + std::to_string(start) + " bytes on, by 4 KB: " + probes;
    EXPECT_EQ(probes.front(), 'S') << program.path << ": the smallest limit set the run up" << from;
    if (program.arrays_can_fall_short) {
      EXPECT_NE(probes.find('A'), std::string::npos)
          << program.path << ": no limit left the arrays short" << from;
    }
    EXPECT_NE(probes.find_first_of("AL"), std::string::npos)
        << program.path << ": no limit left the run short of memory" << from;
    RecordProperty(program.name, probes);
  }
}

}  // namespace
}  // namespace zelmar::testing
