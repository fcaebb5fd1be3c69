// The real program asked for a run large enough for the engine's worker threads, as a user that
// may own no more processes: the system refuses the threads, and the run must go on without
// them (or with as many as it gets) and leave the same digits, never end by an abort.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/long_run.h"
#include "tests/support/programs_under_test.h"
#include "tests/support/scratch_folder.h"

namespace zelmar::testing {
namespace {

/// `command` run as a user that owns no process here, as root can become it: one of this test's
/// own, as the limit counts every process of the user, and the other trials that run as an
/// unprivileged user may run at the same time.
std::vector<std::string> AsNobody(std::vector<std::string> command) {
  command.insert(command.begin(), {"setpriv", "--reuid=65533", "--regid=65533", "--clear-groups"});
  return command;
}

ChildOutcome RunWithProcessLimit(const std::string& folder, const std::string& processes) {
  ChildLaunch launch;
  launch.argv = AsNobody({"prlimit", "--nproc=" + processes, testing::kZelmarB.path});
  launch.input = std::string(testing::kLongRun) + "\n";
  launch.output = ChildLaunch::Output::kDiscarded;
  launch.directory = folder;
  return RunChild(launch);
}

TEST(ThreadLimit, ALargeRunWithoutTheThreadsItWantsStillLeavesThePlainDigits) {
#ifdef ZELMAR_SANITIZED_PROGRAMS
  GTEST_SKIP() << "the sanitizers' own threads count against the limit";
#endif
  if (geteuid() != 0) GTEST_SKIP() << "only root can become the user that owns no process";
  ChildLaunch reach;
  reach.argv = AsNobody({"test", "-x", testing::kZelmarB.path});
  if (RunChild(reach).ShellStatus() != 0) GTEST_SKIP() << "that user cannot reach the program";
  const std::string& complete =
      testing::CompleteResultFile(testing::kZelmarB.path, testing::kLongRun);
  ASSERT_TRUE(complete.ends_with(" days\r\n"));

  // One process: no thread at all; three: the program and two of the threads it asks for.
  for (const char* processes : {"1", "3"}) {
    ScratchFolder drive;
    std::filesystem::permissions(drive.path(), std::filesystem::perms::all);
    const ChildOutcome outcome = RunWithProcessLimit(drive.path(), processes);
    ASSERT_TRUE(outcome.exited) << processes << " processes: " << outcome.Describe() << "\n"
                                << outcome.errors;
    ASSERT_EQ(outcome.status, 0) << processes << " processes:\n" << outcome.errors;
    // The whole file, equal to the unlimited run's but for the times it took.
    const std::string written = testing::ReadFile(drive / "pi.txt");
    EXPECT_TRUE(written.ends_with(" days\r\n") && testing::IsResultFilePrefix(written, complete))
        << processes << " processes";
  }
}

}  // namespace
}  // namespace zelmar::testing
