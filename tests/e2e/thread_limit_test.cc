// The real program asked for a run large enough for the engine's worker threads, as a user that
// may own no more processes: the system refuses the threads, and the run must go on without
// them (or with as many as it gets) and leave the same digits, never end by an abort.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/long_run.h"
#include "tests/support/programs_under_test.h"
#include "tests/support/scratch_folder.h"

namespace zelmar {
namespace {

using testing::ChildLaunch;
using testing::ChildOutcome;
using testing::ScratchFolder;

// The user that owns no process here, as root can become it.
constexpr const char* kNobody = "65534";

ChildOutcome RunWithProcessLimit(const std::string& folder, const std::string& processes) {
  ChildLaunch launch;
  launch.argv = {"setpriv",
                 "--reuid=" + std::string(kNobody),
                 "--regid=" + std::string(kNobody),
                 "--clear-groups",
                 "prlimit",
                 "--nproc=" + processes,
                 testing::kZelmarB.path};
  launch.input = std::string(testing::kLongRun) + "\n";
  launch.output = ChildLaunch::Output::kDiscarded;
  launch.directory = folder;
  return RunChild(launch);
}

/// The result file without the lines of the time the run took.
std::string WithoutTimings(const std::string& file) {
  std::istringstream lines(file);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("computed in") == std::string::npos) kept += line + "\n";
  }
  return kept;
}

TEST(ThreadLimit, ALargeRunWithoutTheThreadsItWantsStillLeavesThePlainDigits) {
#ifdef ZELMAR_SANITIZED_PROGRAMS
  GTEST_SKIP() << "the sanitizers' own threads count against the limit";
#endif
  if (geteuid() != 0) GTEST_SKIP() << "only root can become the user that owns no process";
  ChildLaunch reach;
  reach.argv = {"setpriv",
                "--reuid=" + std::string(kNobody),
                "--regid=" + std::string(kNobody),
                "--clear-groups",
                "test",
                "-x",
                testing::kZelmarB.path};
  if (RunChild(reach).ShellStatus() != 0) GTEST_SKIP() << "that user cannot reach the program";
  ScratchFolder unlimited;
  ChildLaunch plain;
  plain.argv = {testing::kZelmarB.path};
  plain.input = std::string(testing::kLongRun) + "\n";
  plain.output = ChildLaunch::Output::kDiscarded;
  plain.directory = unlimited.path();
  const ChildOutcome reference = RunChild(plain);
  ASSERT_EQ(reference.ShellStatus(), 0) << reference.Describe();
  const std::string expected = WithoutTimings(testing::ReadFile(unlimited / "pi.txt"));

  // One process: no thread at all; three: the program and two of the threads it asks for.
  for (const char* processes : {"1", "3"}) {
    ScratchFolder drive;
    std::filesystem::permissions(drive.path(), std::filesystem::perms::all);
    const ChildOutcome outcome = RunWithProcessLimit(drive.path(), processes);
    ASSERT_TRUE(outcome.exited) << processes << " processes: " << outcome.Describe() << "\n"
                                << outcome.errors;
    ASSERT_EQ(outcome.status, 0) << processes << " processes:\n" << outcome.errors;
    EXPECT_EQ(WithoutTimings(testing::ReadFile(drive / "pi.txt")), expected)
        << processes << " processes";
  }
}

}  // namespace
}  // namespace zelmar
