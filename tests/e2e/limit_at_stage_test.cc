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

/// The trial of `limit` at `stage`, and what its end must be: normal (after a break, its closing
/// prompt answered), or through the report "Out of memory". At the prompt the address space leaves
/// no room for the arrays, so the report must come; the run that cannot have its worker threads
/// does without them and leaves the complete file.
Trial At(Limit limit, RunStage stage, int phase = 0) {
  Trial trial;
  trial.stage = stage;
  trial.phase = phase;
  trial.limit = limit;
  trial.expected.report = ReportAtTheEnd::kOutOfMemoryAllowed;
  trial.expected.file = FileAtTheEnd::kWholeUnlessReport;
  if (stage == RunStage::kClosingPrompt) {
    trial.expected.screen = ScreenAtTheEnd::kBreak;
    trial.expected.file = FileAtTheEnd::kPrefix;
  }
  if (stage == RunStage::kPrompt && limit == Limit::kAddressSpace) {
    trial.expected.report = ReportAtTheEnd::kOutOfMemory;
  }
  if (stage == RunStage::kPrompt && limit == Limit::kThreads) {
    trial.expected.report = ReportAtTheEnd::kNone;
    trial.expected.file = FileAtTheEnd::kWhole;
  }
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
  /// `s` the screen at the end.
  int WaitForTheEnd(PaneScreen& s) {
    if (stage() == RunStage::kClosingPrompt) {
      // The key that ends the run was pressed as it was let go; the break's closing prompt stays
      // on the screen after the end, so a second key would go to the shell.
      return tmux.WaitForExit(&s);
    }
    const auto at_the_end = [](const PaneScreen& p) {
      return p.FindRow("EXIT") != 0 || p.FindRow("Hit any key to return to system") != 0;
    };
    if (!tmux.WaitFor(at_the_end, &s)) return -1;
    if (s.FindRow("EXIT") != 0) return tmux.WaitForExit(&s);
    return PressKeyAtTheClosingPrompt(&s);
  }
};

TEST_P(LimitAtStage, EndsNormallyOrThroughTheReportWithTheTerminalGivenBack) {
  if (const std::string why_not = WhyNot(); !why_not.empty()) GTEST_SKIP() << why_not;
  ASSERT_NO_FATAL_FAILURE(HoldAtTheTrialsStage());
  ASSERT_NO_FATAL_FAILURE(LowerTheLimit());
  LetGo();
  PaneScreen s;
  const int status = WaitForTheEnd(s);
  ExpectTheEnd(status, s);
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
