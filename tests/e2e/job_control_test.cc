// Suspending and resuming the real program in a real terminal: zelmar_job_control, typed into
// an interactive shell in tmux, does what a job-control shell does on Ctrl+Z and `fg` at each
// stage of a run at which the test can hold it, and notes the terminal's modes while the program
// is stopped and after its end: the prompt, the result file (a FIFO read by the test, so the run
// waits in its write, busy and not waiting for a key), a pause and the closing prompt. After the
// resume the program takes the terminal back and finishes its run as if nothing had happened; a
// terminating signal that came while it was stopped ends the run on the resume.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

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

std::string Name(const ::testing::TestParamInfo<RunStage>& info) { return StageName(info.param); }

class SuspendAtStage : public ::testing::TestWithParam<RunStage> {
 protected:
  std::string ReportPath() const { return drive.path() + "/job-control.txt"; }

  std::vector<std::string> Report() const {
    std::vector<std::string> lines;
    std::ifstream in(ReportPath());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  /// Waits until the report has `count` lines; false after 20 s.
  bool WaitForReport(std::size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    while (Report().size() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  int HelperPid() const { return std::stoi(Report().at(0).substr(7)); }
  int ProgramPid() const { return std::stoi(Report().at(1).substr(8)); }

  /// Waits until `held()`, reading the result file whenever it is full.
  bool Hold(const std::function<bool()>& held) {
    return testing::HoldUntil(file, seam, ProgramPid(), held);
  }

  /// Lets a run held at the prompt or in a pause go on: a short request, or the key that ends the
  /// pause.
  void TypeWhatTheStageWaitsFor() {
    if (stage == RunStage::kPrompt) {
      tmux.Type("52");
      tmux.Keys({"Enter"});
    } else if (stage == RunStage::kPause) {
      tmux.Type("q");
    }
  }

  bool WaitForScreen(const std::function<bool(const PaneScreen&)>& done, PaneScreen& last) {
    return tmux.WaitFor(done, &last);
  }

  /// Starts the program under the helper, holds it at the test's stage and stops it as Ctrl+Z
  /// would; the terminal is the shell's again. The helper's later cues take the rest of `steps`:
  /// by default the second resumes the program in the foreground.
  void StartHoldAndStop(const std::string& steps = "stop,fg") {
    tmux.Run(seam.Command(testing::ShellQuote(ZELMAR_JOB_CONTROL_PATH) + " " +
                          testing::ShellQuote(ReportPath()) + " " + steps + " " +
                          testing::ShellQuote(ZELMAR_B_PATH)));
    ASSERT_TRUE(
        WaitForScreen([](const PaneScreen& p) { return p.Row(1) == "How many digits?"; }, s))
        << s.Dump();
    ASSERT_TRUE(WaitForReport(2));
    helper = HelperPid();
    program = ProgramPid();
    ASSERT_TRUE(Hold([this] { return WaitsForAKey(seam); })) << "the prompt waits for the reply";

    if (stage != RunStage::kPrompt) {
      tmux.Type(kLongRun);
      tmux.Keys({"Enter"});
      // The keys of the stage come after the reply has been taken, or the prompt would act on them.
      ASSERT_TRUE(WaitForScreen(testing::RunHasBegun, s)) << s.Dump();
    }
    ASSERT_TRUE(testing::HoldAtStage(stage, tmux, file, seam, program))
        << "held at " << StageName(stage);

    // Ctrl+Z, as the shell would pass it on. Held in its result file, the run stops in the wait
    // for room; were the file read meanwhile, it could reach its end before the stop came.
    ASSERT_EQ(kill(helper, SIGUSR1), 0);
    ASSERT_TRUE(testing::HoldStillUntil(seam, program, [this] { return Report().size() >= 4; }))
        << "the program stops";
    EXPECT_EQ(Report()[2], "stopped by signal " + std::to_string(SIGTSTP));
    EXPECT_EQ(Report()[3], "terminal as before") << "while the program is stopped";
    EXPECT_TRUE(tmux.ModesAsBefore()) << "while the program is stopped";
  }

  testing::ScratchFolder drive;
  testing::WaitSeam seam{drive.path()};
  testing::HeldResultFile file{drive.path() + "/pi.txt"};
  TmuxSession tmux{drive.path(), testing::EndedOnPurposeEnvironment()};
  const RunStage stage = GetParam();
  PaneScreen s;
  int helper = 0;
  int program = 0;
};

TEST_P(SuspendAtStage, StopGivesTheTerminalBackAndContinueFinishesTheRun) {
  // That nothing moves while it is stopped, the helper saw: the program stopped (its wait status),
  // which no look at the screen over some time would tell better.
  ASSERT_NO_FATAL_FAILURE(StartHoldAndStop());

  // fg.
  const std::size_t resumed_at = seam.Mark();
  ASSERT_EQ(kill(helper, SIGUSR1), 0);
  ASSERT_TRUE(WaitForReport(5));
  EXPECT_EQ(Report()[4], "continued");
  // Keys typed while the program has not yet taken the terminal back would be read by its modes
  // of before; a person types after the screen is back, when it waits for a key again.
  if (stage != RunStage::kResultFile) {
    ASSERT_TRUE(Hold([&] { return WaitsForAKey(seam, resumed_at); }))
        << "waits for a key again after the resume";
  }
  TypeWhatTheStageWaitsFor();
  if (stage == RunStage::kClosingPrompt) tmux.Type("x");
  file.Release();
  const int status = tmux.WaitForExit(&s);
  EXPECT_EQ(status, 0) << "the helper saw every step as it should\n" << s.Dump();
  const std::vector<std::string> report = Report();
  ASSERT_EQ(report.size(), 7u) << s.Dump();
  EXPECT_EQ(report[5], "exit status 0");
  EXPECT_EQ(report[6], "terminal as before") << "after the end";
  EXPECT_TRUE(tmux.ModesAsBefore());
  EXPECT_TRUE(tmux.ShellEchoesNormally(&s)) << s.Dump();

  const std::string written = file.Finish();
  if (stage == RunStage::kClosingPrompt) {
    // The break met the run in its phases or at its file, which it closed with what it held.
    EXPECT_TRUE(
        testing::IsResultFilePrefix(written, testing::CompleteResultFile(ZELMAR_B_PATH, kLongRun)));
    EXPECT_FALSE(written.ends_with(" days\r\n")) << "a break leaves no complete file";
  } else {
    const std::string digits = stage == RunStage::kPrompt ? "52" : kLongRun;
    EXPECT_NE(s.FindRow("Pi to  " + digits + "  digits..."), 0)
        << "the run finished after the resume\n"
        << s.Dump();
    EXPECT_TRUE(written.ends_with(" days\r\n")) << "pi.txt is complete";
  }
}

TEST_P(SuspendAtStage, ATerminatingSignalWhileStoppedEndsTheRunOnTheResume) {
  // SIGTERM to the stopped program waits until it is continued; then the run ends at once, with
  // nothing read from the result file after the signal.
  ASSERT_NO_FATAL_FAILURE(StartHoldAndStop());
  ASSERT_EQ(kill(program, SIGTERM), 0);
  ASSERT_EQ(kill(helper, SIGUSR1), 0);
  EXPECT_EQ(tmux.WaitForExit(&s), 0) << "the helper saw every step as it should\n" << s.Dump();
  const std::vector<std::string> report = Report();
  ASSERT_EQ(report.size(), 7u) << s.Dump();
  EXPECT_EQ(report[4], "continued");
  EXPECT_EQ(report[5], "exit status " + std::to_string(128 + SIGTERM));
  EXPECT_EQ(report[6], "terminal as before") << "after the end";
  EXPECT_TRUE(tmux.ModesAsBefore());
  EXPECT_TRUE(tmux.ShellEchoesNormally(&s)) << s.Dump();
  // The pause may have met the run after its file was whole; the screen's last line comes after
  // every break check.
  EXPECT_EQ(s.FindRow("(Look in C:\\PI.TXT for full readout.)"), 0) << "the run did not finish\n"
                                                                    << s.Dump();
  EXPECT_TRUE(testing::IsResultFilePrefix(file.Finish(),
                                          testing::CompleteResultFile(ZELMAR_B_PATH, kLongRun)));
}

INSTANTIATE_TEST_SUITE_P(Stages, SuspendAtStage,
                         ::testing::Values(RunStage::kPrompt, RunStage::kResultFile,
                                           RunStage::kPause, RunStage::kClosingPrompt),
                         Name);

// Resumed in the background (bg) while it writes pi.txt, a FIFO whose reader does not read.
class ResumeInTheBackground : public SuspendAtStage {};

TEST_P(ResumeInTheBackground, ATerminatingSignalEndsTheRunAndLeavesTheTerminalAsItIs) {
  // The terminal stays the shell's; the program waits on for room in pi.txt until SIGTERM ends
  // it, with nothing read from the FIFO after the signal.
  ASSERT_NO_FATAL_FAILURE(StartHoldAndStop("stop,bg"));
  ASSERT_EQ(kill(helper, SIGUSR1), 0);
  ASSERT_TRUE(WaitForReport(5));
  EXPECT_EQ(Report()[4], "continued");
  ASSERT_TRUE(Hold([this] { return file.Full(seam); }))
      << "waits in the background for room in pi.txt";
  EXPECT_TRUE(tmux.ModesAsBefore()) << "in the background";
  ASSERT_EQ(kill(program, SIGTERM), 0);
  EXPECT_EQ(tmux.WaitForExit(&s), 0) << "the helper saw every step as it should\n" << s.Dump();
  const std::vector<std::string> report = Report();
  ASSERT_EQ(report.size(), 7u) << s.Dump();
  EXPECT_EQ(report[5], "exit status " + std::to_string(128 + SIGTERM));
  EXPECT_EQ(report[6], "terminal as before") << "after the end";
  EXPECT_TRUE(tmux.ModesAsBefore());
  EXPECT_TRUE(tmux.ShellEchoesNormally(&s)) << s.Dump();
}

INSTANTIATE_TEST_SUITE_P(Stages, ResumeInTheBackground, ::testing::Values(RunStage::kResultFile),
                         Name);

// Resumed in the background, then handed the terminal with no SIGCONT, as bash's `fg` does to a
// job that is running.
class HandedTheTerminal : public SuspendAtStage {};

TEST_P(HandedTheTerminal, WithoutAContinueTheRunTakesTheKeyboardAndRedraws) {
  tmux.Run("tty > terminal-name");
  ASSERT_EQ(tmux.WaitForExit(), 0);
  std::string terminal = drive.Read("terminal-name").value_or("");
  while (!terminal.empty() && terminal.back() == '\n') terminal.pop_back();
  ASSERT_FALSE(terminal.empty());
  ASSERT_NO_FATAL_FAILURE(StartHoldAndStop("stop,bg,hand"));
  const std::size_t continued_at = seam.Mark();
  ASSERT_EQ(kill(helper, SIGUSR1), 0);  // bg
  ASSERT_TRUE(WaitForReport(5));
  EXPECT_EQ(Report()[4], "continued");
  ASSERT_TRUE(Hold([&] { return WaitsForAKey(seam, continued_at); })) << "waits in the background";
  EXPECT_TRUE(tmux.ModesAsBefore()) << "in the background the modes stay the shell's";
  // Another program's output, where the program's screen is to be drawn again.
  ASSERT_EQ(
      testing::RunShell("printf 'written from outside\\r\\n' > " + testing::ShellQuote(terminal))
          .status,
      0);
  ASSERT_TRUE(tmux.WaitForText("written from outside", &s)) << s.Dump();
  const PaneScreen before_the_hand = s;
  const std::size_t handed_at = seam.Mark();
  ASSERT_EQ(kill(helper, SIGUSR1), 0);  // hand
  ASSERT_TRUE(WaitForReport(6));
  EXPECT_EQ(Report()[5], "in the foreground");
  EXPECT_TRUE(Hold([this] { return !tmux.InJobModes(); }))
      << "handed the terminal, the program takes the keyboard";
  ASSERT_TRUE(WaitForScreen(
      [](const PaneScreen& p) {
        return p.Row(1).starts_with("How many digits?") && p.FindRow("written from outside") == 0;
      },
      s))
      << "the whole console again\n"
      << before_the_hand.Dump() << s.Dump();
  TypeWhatTheStageWaitsFor();
  file.Release();
  if (stage == RunStage::kClosingPrompt) {
    // The closing prompt, handed the keyboard, waits for a key again.
    EXPECT_TRUE(seam.WaitFor(testing::SeamEvent::kWaitForKey, handed_at, program)) << seam.Events();
    tmux.Type("x");
  }
  EXPECT_EQ(tmux.WaitForExit(&s), 0) << "the helper saw every step as it should\n" << s.Dump();
  const std::vector<std::string> report = Report();
  ASSERT_EQ(report.size(), 8u) << s.Dump();
  EXPECT_EQ(report[6], "exit status 0");
  EXPECT_EQ(report[7], "terminal as before") << "after the end";
  EXPECT_TRUE(tmux.ModesAsBefore());
}

INSTANTIATE_TEST_SUITE_P(Stages, HandedTheTerminal,
                         ::testing::Values(RunStage::kPrompt, RunStage::kPause,
                                           RunStage::kClosingPrompt),
                         Name);

}  // namespace
}  // namespace zelmar::testing
