// Runs in the background of a real terminal: put there (zelmar_job_control stops the program as
// Ctrl+Z does and continues it without the terminal, as `bg` does) at every stage at which the
// test can hold a run, or started there (as `program &`, at the prompt). The stages: the prompt,
// a phase (the printer echo waits for room), a pause, the result file (a FIFO read by the test)
// and the closing prompt after a break. Each is ended in every way that reaches a run in the
// background: SIGTERM, SIGHUP, the terminal hanging up, a break sent as SIGINT (whose closing
// prompt waits, drawn only once `fg` gives the terminal back), and `fg` followed by Ctrl+C.
//
// Whatever the way: the exit status is the one it calls for, the terminal's modes are those the
// shell had, its scrolling region and auto-wrap are the whole window's again, the shell's next
// line stands below the program's rows, and pi.txt is a byte prefix of the complete file or absent.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/stage_matrix.h"
#include "tests/support/hang_guard.h"
#include "tests/support/held_run.h"
#include "tests/support/long_run.h"
#include "tests/support/programs_under_test.h"
#include "tests/support/run_stage.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell_command.h"
#include "tests/support/tmux_session.h"

namespace zelmar::testing {
namespace {

enum class Way {
  kTerminate,
  kHangUpSignal,
  kHangUp,
  kHangUpAfterKeys,
  kBreakSignal,
  kForegroundThenBreak
};

const char* WayName(Way way) {
  switch (way) {
    case Way::kTerminate:
      return "Term";
    case Way::kHangUpSignal:
      return "Hup";
    case Way::kHangUp:
      return "TerminalGone";
    case Way::kHangUpAfterKeys:
      return "KeysThenTerminalGone";
    case Way::kBreakSignal:
      return "Int";
    case Way::kForegroundThenBreak:
      return "FgThenCtrlC";
  }
  return "";
}

// The run held in a phase: a short one, whose printer echo is short too, in its third phase.
constexpr const char* kPhaseRun = "100";
constexpr int kHeldPhase = 3;

/// A run put in the background at a stage (the pane's shell, whose terminal the helper shares, a
/// dimension of its own) and ended there in one way.
struct Trial : testing::StageRow {
  bool started_in_background = false;
  Way way = Way::kTerminate;
};

Trial At(RunStage stage, Way way, testing::Shell shell, bool started_in_background = false) {
  Trial trial;
  trial.stage = stage;
  if (stage == RunStage::kPhase) {
    trial.phase = kHeldPhase;
    trial.reply = kPhaseRun;
  }
  trial.shell = shell;
  trial.way = way;
  trial.started_in_background = started_in_background;
  // A break, sent or typed, ends the run normally (at the closing prompt it is a key like any
  // other); the other ways with their signal's status and no closing prompt.
  switch (way) {
    case Way::kTerminate:
      trial.expected.status = 128 + SIGTERM;
      break;
    case Way::kHangUpSignal:
    case Way::kHangUp:
    case Way::kHangUpAfterKeys:
      trial.expected.status = 128 + SIGHUP;
      break;
    case Way::kBreakSignal:
    case Way::kForegroundThenBreak:
      trial.expected.status = 0;
      break;
  }
  if (trial.expected.status != 0 && stage != RunStage::kClosingPrompt) {
    trial.expected.screen = ScreenAtTheEnd::kNoClosingPrompt;
  }
  // Held before the phases end, the run leaves no file.
  trial.expected.file = stage == RunStage::kPrompt || stage == RunStage::kPhase
                            ? FileAtTheEnd::kNothing
                            : FileAtTheEnd::kPrefix;
  return trial;
}

std::string TrialName(const Trial& trial) {
  return std::string(trial.started_in_background ? "StartedThere" : "") +
         testing::StageRowName(trial) + "_" + WayName(trial.way);
}

void PrintTo(const Trial& trial, std::ostream* out) { *out << TrialName(trial); }

class InTheBackground : public testing::StageMatrix<Trial> {
 protected:
  std::string ReportPath() const { return drive / "job-control.txt"; }
  std::vector<std::string> Report() const {
    std::vector<std::string> lines;
    std::ifstream in(ReportPath());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string ReportDump() const {
    std::string dump = "the helper's report:\n";
    for (const std::string& line : Report()) dump += "  " + line + "\n";
    return dump;
  }
  /// Waits until the report holds `line`; false once the helper has gone without writing it. The
  /// run stays held where it is meanwhile, however long the helper takes: nothing is read from its
  /// files (a stop or a continue reaches it in its wait, which lets the signals in).
  bool ReportHolds(const std::string& line) {
    return testing::HoldStillUntil(seam, helper, [&] {
      for (const std::string& seen : Report()) {
        if (seen == line) return true;
      }
      return false;
    });
  }
  /// Sends the helper its next cue: the next of its steps.
  void Cue() const { ASSERT_EQ(kill(helper, SIGUSR1), 0); }

  /// Whether the program waits for a key, having told so after `mark`, with the terminal in its
  /// own modes: it has the keyboard.
  bool HasTheKeyboard(std::size_t mark) {
    return Hold([&] { return testing::WaitsForAKey(seam, mark) && !tmux.InJobModes(); });
  }

  /// Whether the run, continued in the background after `mark`, waits where the stage holds it:
  /// for a key (the wait is taken up again after the continue), or for room for its output
  /// (still the wait it told of before the stop, or a new one once it wrote on).
  bool HeldAsBefore(std::size_t mark) {
    if (trial().stage == RunStage::kPhase) {
      return Hold([this] { return printer->Holding(); });
    }
    if (trial().stage == RunStage::kResultFile) {
      return Hold([this] { return file.Full(seam); });
    }
    return Hold([&] { return testing::WaitsForAKey(seam, mark); });
  }

  /// Starts the program under the helper and puts it in the background at the trial's stage.
  void PutInTheBackgroundAtTheStage() {
    const std::string steps = trial().started_in_background ? "fg" : "stop,bg,fg";
    ASSERT_NO_FATAL_FAILURE(
        Launch(testing::ShellQuote(ZELMAR_JOB_CONTROL_PATH) +
               (trial().started_in_background ? " --started-in-background " : " ") +
               testing::ShellQuote(ReportPath()) + " " + steps + " " +
               testing::ShellQuote(ZELMAR_B_PATH)));
    PaneScreen s;
    // Started in the background, the program draws nothing until it is in the foreground.
    if (!trial().started_in_background) {
      ASSERT_TRUE(tmux.WaitForText("How many digits?", &s)) << s.Dump();
    }
    // The helper wrote down both process ids before the start.
    ASSERT_GE(Report().size(), 2u) << ReportDump();
    helper = std::stoi(Report()[0].substr(7));
    program = std::stoi(Report()[1].substr(8));
    if (trial().started_in_background) {
      pid = program;
      EXPECT_TRUE(tmux.ModesAsBefore()) << "a run started in the background leaves the modes";
      return;
    }
    ASSERT_NO_FATAL_FAILURE(HoldAtTheStage(program));
    ASSERT_NO_FATAL_FAILURE(Cue());  // stop
    ASSERT_TRUE(ReportHolds("stopped by signal " + std::to_string(SIGTSTP))) << ReportDump();
    const std::size_t continued_at = seam.Mark();
    ASSERT_NO_FATAL_FAILURE(Cue());  // bg
    ASSERT_TRUE(ReportHolds("continued")) << ReportDump();
    EXPECT_TRUE(HeldAsBefore(continued_at))
        << "held at the stage in the background; the run told " << seam.Events();
    EXPECT_TRUE(tmux.ModesAsBefore()) << "in the background the terminal's modes stay the shell's";
  }

  /// Types a line for the job in the foreground (the helper, which reads nothing): the program in
  /// the background leaves it in the terminal's queue.
  void TypeForTheForeground() {
    tmux.Type("ls");
    tmux.Keys({"Enter"});
  }

  /// Presses a key at the closing prompt, which waits for it (it told so after `mark`, its short
  /// pause over), and waits for the end.
  void PressKeyAtTheClosingPrompt(std::size_t mark) {
    EXPECT_TRUE(HasTheKeyboard(mark)) << "the closing prompt waits for a key";
    tmux.Type("x");
    EXPECT_TRUE(testing::GoneBy(program, std::chrono::steady_clock::now() + kHangGuard));
  }

  /// Ends the run in the trial's way.
  void EndTheRun() {
    switch (trial().way) {
      case Way::kTerminate:
        kill(program, SIGTERM);
        return;
      case Way::kHangUpSignal:
        kill(program, SIGHUP);
        return;
      case Way::kHangUpAfterKeys:
        // Keys typed for the foreground job, which the run in the background tries to read and
        // must leave to it.
        TypeForTheForeground();
        [[fallthrough]];
      case Way::kHangUp:
        tmux.HangUp();
        gone_after_the_hang_up =
            testing::GoneBy(program, std::chrono::steady_clock::now() + kHangGuard);
        EXPECT_TRUE(gone_after_the_hang_up) << "the run ends by itself once its terminal has gone";
        return;
      case Way::kBreakSignal: {
        const std::size_t sent_at = seam.Mark();
        kill(program, SIGINT);
        if (trial().stage == RunStage::kClosingPrompt) return;  // a key like any other there
        EXPECT_TRUE(Hold([&] { return testing::WaitsForAKey(seam, sent_at); }))
            << "the run told " << seam.Events();
        EXPECT_TRUE(tmux.ModesAsBefore()) << "the closing prompt waits in the background";
        const std::size_t foreground_at = seam.Mark();
        {
          PaneScreen s = tmux.Capture();
          EXPECT_EQ(s.FindRow("Hit any key to return to system"), 0)
              << "nothing is drawn in the background\n"
              << s.Dump();
          Cue();  // fg
          EXPECT_TRUE(tmux.WaitForText("Hit any key to return to system", &s))
              << "the report and the closing prompt, once in the foreground\n"
              << s.Dump();
          EXPECT_NE(s.FindRow("*Break*"), 0) << s.Dump();
        }
        EXPECT_TRUE(HasTheKeyboard(foreground_at))
            << "back in the foreground, it takes the keyboard";
        PressKeyAtTheClosingPrompt(foreground_at);
        return;
      }
      case Way::kForegroundThenBreak: {
        const std::size_t foreground_at = seam.Mark();
        Cue();  // fg
        // Ctrl+C typed before the helper has given the terminal to the program would go to the
        // helper's group, the job in the foreground until then.
        EXPECT_TRUE(ReportHolds("in the foreground")) << ReportDump();
        if (trial().stage != RunStage::kPhase && trial().stage != RunStage::kResultFile) {
          EXPECT_TRUE(HasTheKeyboard(foreground_at))
              << "back in the foreground, it takes the keyboard";
        }
        const std::size_t break_at = seam.Mark();
        tmux.Keys({"C-c"});
        if (trial().stage != RunStage::kClosingPrompt) {
          PaneScreen s;
          EXPECT_TRUE(tmux.WaitForText("Hit any key to return to system", &s)) << s.Dump();
          EXPECT_NE(s.FindRow("*Break*"), 0) << s.Dump();
          PressKeyAtTheClosingPrompt(break_at);
        }
        return;
      }
    }
  }

  int helper = 0;
  int program = 0;
  bool gone_after_the_hang_up = false;
};

TEST_P(InTheBackground, EndsAsTheWaySaysWithTheTerminalGivenBack) {
  ASSERT_NO_FATAL_FAILURE(PutInTheBackgroundAtTheStage());
  EndTheRun();
  const std::string status_line = "exit status " + std::to_string(trial().expected.status);
  if (trial().way == Way::kHangUp || trial().way == Way::kHangUpAfterKeys) {
    // The terminal has gone, and the screen with it: the helper tells how the run ended.
    Release();
    if (gone_after_the_hang_up) {
      EXPECT_TRUE(ReportHolds(status_line)) << ReportDump();
    }
    ExpectTheResultFile(trial().expected.file);
    return;
  }
  PaneScreen s;
  // The helper's own status: every step happened as it should and the terminal was as before.
  const int helper_status = tmux.WaitForExit(&s);
  tmux.Keys({"C-u"});  // a key pressed as the run ended, for the shell
  Release();
  EXPECT_EQ(helper_status, 0) << s.Dump() << ReportDump();
  const std::vector<std::string> report = Report();
  ASSERT_GE(report.size(), 2u) << ReportDump();
  EXPECT_EQ(report.back(), "terminal as before") << ReportDump();
  // The program's own exit status, as the helper saw it ("killed by signal N" is no exit).
  const std::string& end = report[report.size() - 2];
  ASSERT_TRUE(end.starts_with("exit status ")) << ReportDump();
  ExpectTheEnd(std::stoi(end.substr(12)), s);
}

std::vector<Trial> AllTrials() {
  std::vector<Trial> trials;
  const Way ways[] = {Way::kTerminate,       Way::kHangUpSignal, Way::kHangUp,
                      Way::kHangUpAfterKeys, Way::kBreakSignal,  Way::kForegroundThenBreak};
  for (const testing::Shell shell : {testing::Shell::kDash, testing::Shell::kBash}) {
    for (const RunStage stage : {RunStage::kPrompt, RunStage::kPhase, RunStage::kPause,
                                 RunStage::kResultFile, RunStage::kClosingPrompt}) {
      for (const Way way : ways) trials.push_back(At(stage, way, shell));
    }
    for (const Way way : ways) trials.push_back(At(RunStage::kPrompt, way, shell, true));
  }
  return trials;
}

std::string Name(const ::testing::TestParamInfo<Trial>& trial) { return TrialName(trial.param); }

INSTANTIATE_TEST_SUITE_P(Stages, InTheBackground, ::testing::ValuesIn(AllTrials()), Name);

}  // namespace
}  // namespace zelmar::testing
