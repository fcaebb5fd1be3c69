// Limits that fall on a real run at each stage at which the test can hold it: the run waits at
// the prompt, in a phase (the printer echo waits for room), at the result file (a FIFO read by
// the test) or at the closing prompt after a break, while the test lowers its limit from outside
// to what it has now; then the run is let go. The limits: the address space (prlimit --as, to
// just above the size the process has mapped) and the number of processes of its user (prlimit
// --nproc=1, the run started as the user that owns no process, so that no thread can be made).
//
// Every run must end either normally, with the complete pi.txt (after a break: a prefix of it),
// or through the fatal-error report "Out of memory" with the program's fatal exit status; never by
// an abort, a crash or a hang, and always with the terminal given back. At the prompt the first
// limit leaves no room for the arrays of the long request, so that run must end through the
// report; under the second, the request that wants the engine's worker threads must do without.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/stage_matrix.h"
#include "tests/support/held_run.h"
#include "tests/support/long_run.h"
#include "tests/support/programs_under_test.h"
#include "tests/support/report_line.h"
#include "tests/support/run_stage.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell_command.h"
#include "tests/support/tmux_session.h"

namespace zelmar::testing {
namespace {

enum class Limit { kAddressSpace, kThreads };

/// A run held at a stage while its limit is lowered, and then let go.
struct Trial : testing::StageRow {
  Limit limit = Limit::kAddressSpace;
};

Trial At(Limit limit, RunStage stage, int phase = 0) {
  Trial trial;
  trial.stage = stage;
  trial.phase = phase;
  trial.limit = limit;
  return trial;
}

std::string TrialName(const Trial& trial) {
  return (trial.limit == Limit::kAddressSpace ? "Memory_" : "Threads_") +
         testing::StageRowName(trial);
}

void PrintTo(const Trial& trial, std::ostream* out) { *out << TrialName(trial); }

// The user that owns no process here, as root can become it.
const std::string kAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

/// The size of the address space process `pid` has mapped, in bytes; 0 when it is not known.
long MappedBytes(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmSize:")) return std::stol(line.substr(7)) * 1024;  // in kB
  }
  return 0;
}

/// The fatal-error report of ZELMAR_B on the screen: its message, or "" when there is none.
std::string ReportOnScreen(const PaneScreen& s) {
  for (int row = 1; row <= TmuxSession::kRows; ++row) {
    std::string message = testing::ReportMessage(s.Row(row), testing::kZelmarB.module);
    if (!message.empty()) return message;
  }
  return "";
}

class LimitAtStage : public testing::StageMatrix<Trial> {
 protected:
  /// Why this build or machine cannot run the trial, or "": the sanitizers reserve address space
  /// far beyond any limit near what the program maps (their leak check, which would need a thread,
  /// is off in these runs), and only root can become the user that owns no process, who must reach
  /// the program.
  std::string WhyNot() const {
#ifdef ZELMAR_SANITIZED_PROGRAMS
    if (trial().limit == Limit::kAddressSpace) {
      return "the sanitizers reserve more address space than the program maps";
    }
#endif
    if (trial().limit == Limit::kThreads &&
        (geteuid() != 0 ||
         testing::RunShell(kAsNobody + "test -x " + testing::ShellQuote(ZELMAR_B_PATH)).status !=
             0)) {
      return "the user that owns no process cannot be become or cannot reach the program";
    }
    return "";
  }

  /// Lowers the limit of the run to what it has now: its address space to a page above the size
  /// mapped, or its user to the one process there is. The run's own user lowers it, as the limits
  /// of another user's process are not this one's to change without privileges beyond root's here.
  void LowerTheLimit() {
    std::string limit;
    if (trial().limit == Limit::kAddressSpace) {
      const long mapped = MappedBytes(pid);
      ASSERT_GT(mapped, 0);
      limit = "--as=" + std::to_string(mapped + 4096) + ":" + std::to_string(mapped + 4096);
    } else {
      limit = "--nproc=1:1";
    }
    const std::string lower = "prlimit --pid " + std::to_string(pid) + " " + limit;
    const testing::CommandResult lowered =
        testing::RunShell(trial().limit == Limit::kThreads ? kAsNobody + lower : lower);
    ASSERT_EQ(lowered.status, 0) << lower;
  }

  /// Starts the long request and holds it at the trial's stage.
  void HoldAtTheTrialsStage() {
    std::filesystem::permissions(drive.path(), std::filesystem::perms::all);
    const std::string program = testing::ShellQuote(ZELMAR_B_PATH);
    ASSERT_NO_FATAL_FAILURE(
        Launch(trial().limit == Limit::kThreads ? kAsNobody + program : program));
    ASSERT_NO_FATAL_FAILURE(HoldAtTheStage(tmux.ProgramPid()));
  }

  /// Lets the run go on: the reply at the prompt, a key at the closing prompt, the holds released.
  void LetGo() {
    if (stage() == RunStage::kPrompt) {
      tmux.Type(kLongRun);
      tmux.Keys({"Enter"});
    }
    if (stage() == RunStage::kClosingPrompt) tmux.Type("x");
    Release();
  }

  /// Waits for the end of the run, pressing a key at a closing prompt; its exit status, and in
  /// `report` the message of the fatal-error report on the screen before it ended, if any.
  int WaitForTheEnd(std::string& report, PaneScreen& s) {
    if (stage() == RunStage::kClosingPrompt) {
      // The key that ends the run was pressed as it was let go; the break's closing prompt stays
      // on the screen after the end, so a second key would go to the shell.
      const int status = tmux.WaitForExit(&s);
      report = ReportOnScreen(s);
      return status;
    }
    const auto at_the_end = [](const PaneScreen& p) {
      return p.FindRow("EXIT") != 0 || p.FindRow("Hit any key to return to system") != 0;
    };
    if (!tmux.WaitFor(at_the_end, &s)) return -1;
    report = ReportOnScreen(s);
    if (s.FindRow("EXIT") != 0) return tmux.WaitForExit(&s);
    return PressKeyAtTheClosingPrompt(&s);
  }
};

TEST_P(LimitAtStage, EndsNormallyOrThroughTheReportWithTheTerminalGivenBack) {
  if (const std::string why_not = WhyNot(); !why_not.empty()) GTEST_SKIP() << why_not;
  ASSERT_NO_FATAL_FAILURE(HoldAtTheTrialsStage());
  ASSERT_NO_FATAL_FAILURE(LowerTheLimit());
  LetGo();
  std::string report;
  PaneScreen s;
  const int status = WaitForTheEnd(report, s);
  RecordProperty("outcome", report.empty() ? "exit status " + std::to_string(status) : report);

  if (report == "Out of memory") {
    EXPECT_EQ(status, testing::kZelmarB.fatal_status) << s.Dump();
  } else {
    EXPECT_EQ(report, "") << "no other report\n" << s.Dump();
    EXPECT_EQ(status, 0) << "neither a normal end nor the report\n" << s.Dump();
    if (stage() == RunStage::kClosingPrompt) {
      EXPECT_NE(s.FindRow("*Break*"), 0) << s.Dump();
    }
  }
  testing::FileAtTheEnd file_at_the_end = testing::FileAtTheEnd::kWholeUnlessReport;
  if (stage() == RunStage::kClosingPrompt) file_at_the_end = testing::FileAtTheEnd::kPrefix;
  if (stage() == RunStage::kPrompt) {
    if (trial().limit == Limit::kAddressSpace) {
      EXPECT_EQ(report, "Out of memory") << "no room for the arrays\n" << s.Dump();
    } else {
      // The run does without the worker threads.
      file_at_the_end = testing::FileAtTheEnd::kWhole;
    }
  }
  ExpectTheTerminalGivenBack(s);
  ExpectTheResultFile(file_at_the_end, report);
}

std::vector<Trial> AllTrials() {
  std::vector<Trial> trials;
  for (const Limit limit : {Limit::kAddressSpace, Limit::kThreads}) {
    trials.push_back(At(limit, RunStage::kPrompt));
    for (const int phase : {1, 3}) trials.push_back(At(limit, RunStage::kPhase, phase));
    trials.push_back(At(limit, RunStage::kResultFile));
    trials.push_back(At(limit, RunStage::kClosingPrompt));
  }
  return trials;
}

std::string Name(const ::testing::TestParamInfo<Trial>& trial) { return TrialName(trial.param); }

INSTANTIATE_TEST_SUITE_P(Stages, LimitAtStage, ::testing::ValuesIn(AllTrials()), Name);

}  // namespace
}  // namespace zelmar::testing
