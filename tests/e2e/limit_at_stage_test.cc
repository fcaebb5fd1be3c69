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

#include "tests/support/held_run.h"
#include "tests/support/long_run.h"
#include "tests/support/programs_under_test.h"
#include "tests/support/report_line.h"
#include "tests/support/run_stage.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell_command.h"
#include "tests/support/tmux_session.h"

namespace zelmar {
namespace {

using e2e::PaneScreen;
using e2e::TmuxSession;
using testing::kLongRun;
using testing::RunStage;

enum class Limit { kAddressSpace, kThreads };

struct Trial {
  Limit limit;
  RunStage stage;
  int phase = 0;  ///< for RunStage::kPhase
};

std::string TrialName(const Trial& trial) {
  std::string name = trial.limit == Limit::kAddressSpace ? "Memory_" : "Threads_";
  name += testing::StageName(trial.stage);
  if (trial.stage == RunStage::kPhase) name += std::to_string(trial.phase);
  return name;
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

class LimitAtStage : public ::testing::TestWithParam<Trial> {
 protected:
  const Trial& trial() const { return GetParam(); }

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
         e2e::RunShell(kAsNobody + "test -x " + e2e::ShellQuote(ZELMAR_B_PATH)).status != 0)) {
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
    const e2e::CommandResult lowered =
        e2e::RunShell(trial().limit == Limit::kThreads ? kAsNobody + lower : lower);
    ASSERT_EQ(lowered.status, 0) << lower;
  }

  /// Starts the long request and holds it at the trial's stage.
  void HoldAtTheStage() {
    std::filesystem::permissions(drive.path(), std::filesystem::perms::all);
    const std::string program = e2e::ShellQuote(ZELMAR_B_PATH);
    tmux.Run(seam.Command(trial().limit == Limit::kThreads ? kAsNobody + program : program));
    PaneScreen s;
    ASSERT_TRUE(tmux.WaitForText("How many digits?", &s)) << s.Dump();
    pid = tmux.ProgramPid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(testing::HoldAtStage(RunStage::kPrompt, tmux, file, seam, pid));
    if (trial().stage == RunStage::kPrompt) return;
    if (trial().stage == RunStage::kPhase) tmux.Keys({"C-p"});
    tmux.Type(kLongRun);
    tmux.Keys({"Enter"});
    // The keys of the stage come after the reply has been taken, or the prompt would act on them.
    ASSERT_TRUE(tmux.WaitFor(testing::RunHasBegun, &s)) << s.Dump();
    ASSERT_TRUE(testing::HoldAtStage(trial().stage, tmux, file, seam, pid, printer.get()))
        << "the run told " << seam.Events();
  }

  /// Lets the run go on: the reply at the prompt, a key at the closing prompt, the holds released.
  void LetGo() {
    if (trial().stage == RunStage::kPrompt) {
      tmux.Type(kLongRun);
      tmux.Keys({"Enter"});
    }
    if (trial().stage == RunStage::kClosingPrompt) tmux.Type("x");
    file.Release();
    if (printer != nullptr) printer->Release();
  }

  /// Waits for the end of the run, pressing a key at a closing prompt; its exit status, and in
  /// `report` the message of the fatal-error report on the screen before it ended, if any.
  int WaitForTheEnd(std::string& report, PaneScreen& s) {
    const auto at_the_end = [](const PaneScreen& p) {
      return p.FindRow("EXIT") != 0 || p.FindRow("Hit any key to return to system") != 0;
    };
    if (!tmux.WaitFor(at_the_end, &s)) return -1;
    report = ReportOnScreen(s);
    if (s.FindRow("EXIT") != 0) return tmux.WaitForExit(&s);
    // The closing prompt, once it waits for a key (its short pause over).
    EXPECT_TRUE(seam.WaitForTheClosingPrompt(pid)) << seam.Events();
    tmux.Type("x");
    return tmux.WaitForExit(&s);
  }

  testing::ScratchFolder drive;
  testing::WaitSeam seam{drive.path()};
  testing::HeldResultFile file{drive / "pi.txt"};
  std::unique_ptr<testing::PhaseHold> printer =
      trial().stage == RunStage::kPhase
          ? std::make_unique<testing::PhaseHold>(drive.path(), ZELMAR_B_PATH, kLongRun,
                                                 trial().phase, seam)
          : nullptr;
  TmuxSession tmux{drive.path(), testing::EndedOnPurposeEnvironment()};
  int pid = 0;
};

TEST_P(LimitAtStage, EndsNormallyOrThroughTheReportWithTheTerminalGivenBack) {
  if (const std::string why_not = WhyNot(); !why_not.empty()) GTEST_SKIP() << why_not;
  const std::string& complete = testing::CompleteResultFile(ZELMAR_B_PATH, kLongRun);
  ASSERT_TRUE(complete.ends_with(" days\r\n"));
  if (printer != nullptr) {
    ASSERT_TRUE(printer->ready());
  }
  ASSERT_NO_FATAL_FAILURE(HoldAtTheStage());
  ASSERT_NO_FATAL_FAILURE(LowerTheLimit());
  LetGo();
  std::string report;
  PaneScreen s;
  const int status = WaitForTheEnd(report, s);
  const std::string& written = file.Finish();
  const bool whole = written == complete || (written.ends_with(" days\r\n") &&
                                             testing::IsResultFilePrefix(written, complete));
  RecordProperty("outcome", report.empty() ? "exit status " + std::to_string(status) : report);

  if (report == "Out of memory") {
    EXPECT_EQ(status, testing::kZelmarB.fatal_status) << s.Dump();
  } else {
    EXPECT_EQ(report, "") << "no other report\n" << s.Dump();
    EXPECT_EQ(status, 0) << "neither a normal end nor the report\n" << s.Dump();
    if (trial().stage == RunStage::kClosingPrompt) {
      EXPECT_NE(s.FindRow("*Break*"), 0) << s.Dump();
    } else {
      EXPECT_TRUE(whole) << "a normal end leaves the complete pi.txt; it holds " << written.size()
                         << " bytes";
    }
  }
  if (trial().stage == RunStage::kPrompt) {
    if (trial().limit == Limit::kAddressSpace) {
      EXPECT_EQ(report, "Out of memory") << "no room for the arrays\n" << s.Dump();
    } else {
      EXPECT_TRUE(whole) << "the run does without the worker threads\n" << s.Dump();
    }
  }
  EXPECT_TRUE(testing::IsResultFilePrefix(written, complete))
      << "pi.txt is a prefix of the complete file; it holds " << written.size() << " bytes";
  EXPECT_TRUE(testing::ShellReportsOnAFreshRow(s)) << s.Dump();
  EXPECT_TRUE(tmux.ModesAsBefore());
  EXPECT_TRUE(tmux.ScrollingAndWrapAsNormal());
  EXPECT_TRUE(tmux.ShellEchoesNormally(&s)) << s.Dump();
}

std::vector<Trial> AllTrials() {
  std::vector<Trial> trials;
  for (const Limit limit : {Limit::kAddressSpace, Limit::kThreads}) {
    trials.push_back({limit, RunStage::kPrompt});
    for (const int phase : {1, 3}) trials.push_back({limit, RunStage::kPhase, phase});
    trials.push_back({limit, RunStage::kResultFile});
    trials.push_back({limit, RunStage::kClosingPrompt});
  }
  return trials;
}

std::string Name(const ::testing::TestParamInfo<Trial>& trial) { return TrialName(trial.param); }

INSTANTIATE_TEST_SUITE_P(Stages, LimitAtStage, ::testing::ValuesIn(AllTrials()), Name);

}  // namespace
}  // namespace zelmar
