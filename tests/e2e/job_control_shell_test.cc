// Ctrl+Z, `bg` and `fg` typed into a real interactive shell in tmux, bash, dash and zsh, at each
// stage at which the test can hold a run: the prompt, a pause, each of the four phases (held by the
// printer echo, with the phase's threads at work), the result file (a FIFO read by the test) and
// the closing prompt after a break. bash and zsh hand the terminal back to a job that is running
// without sending SIGCONT; dash continues it. Under each:
//
// - in the background the program draws nothing: the shell's job line, its prompt and what the
//   next command printed stay on the screen;
// - after `fg` the program takes the keyboard again (the terminal is in its key-reading modes)
//   and redraws the whole console, the shell's lines gone;
// - the keys then act (the reply, the key that ends the pause, the closing prompt's key), the run
//   ends with status 0 as `fg` reports it, and `stty -g` after the run is what it was before.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/held_run.h"
#include "tests/support/long_run.h"
#include "tests/support/programs_under_test.h"
#include "tests/support/run_stage.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell_command.h"
#include "tests/support/tmux_session.h"

namespace zelmar::testing {
namespace {

enum class Shell { kBash, kDash, kZsh };

struct Trial {
  Shell shell;
  RunStage stage;
  int phase = 0;  // for RunStage::kPhase, 1 to 4
};

const char* ShellName(Shell shell) {
  switch (shell) {
    case Shell::kBash:
      return "Bash";
    case Shell::kDash:
      return "Dash";
    case Shell::kZsh:
      return "Zsh";
  }
  return "";
}

std::string TrialName(const Trial& trial) {
  return std::string(ShellName(trial.shell)) + testing::StageName(trial.stage) +
         (trial.phase != 0 ? std::to_string(trial.phase) : "");
}

void PrintTo(const Trial& trial, std::ostream* out) { *out << TrialName(trial); }

// Whether a row of `screen` is exactly `text`.
bool HasRow(const PaneScreen& screen, const std::string& text) {
  for (int row = 1; row <= TmuxSession::kRows; ++row) {
    if (screen.Row(row) == text) return true;
  }
  return false;
}

// What the shell printed while the program was in the background: the `bg` typed, and the output
// of the command typed after it. The echo's command line spells the word apart, so that only its
// output is the word.
constexpr const char* kShellOutput = "background";
constexpr const char* kShellCommand = "echo back''ground";

// Whether `row` can be the console's top row in a run: the question, the digit block's head or one
// of its rows (the block scrolls the question away).
bool ConsoleTopRow(const std::string& row) {
  return row.starts_with("How many digits?") || row == "pi = 3+." ||
         (row.starts_with(" ") && row.find(" : ") != std::string::npos);
}

// The whole console drawn again: its first row at the top, nothing of the shell's left.
bool ConsoleRedrawn(const PaneScreen& screen) {
  return screen.Row(1).starts_with("How many digits?") && !HasRow(screen, "$ bg") &&
         !HasRow(screen, kShellOutput) && screen.FindRow("$ fg") == 0;
}

class ShellJobControl : public ::testing::TestWithParam<Trial> {
 protected:
  const Trial& trial() const { return GetParam(); }

  /// The pane's terminal as `stty -a` describes it now.
  std::string TerminalModes() const {
    return testing::RunCommand({"stty", "-F", terminal_, "-a"}).output;
  }
  /// Whether the program has the keyboard: the terminal reads keys one by one, without echo or
  /// flow control (which no shell's line editing turns off all at once).
  bool KeysTaken() const {
    const std::string modes = TerminalModes();
    return modes.find("-icanon") != std::string::npos &&
           modes.find("-echo ") != std::string::npos && modes.find("-ixon") != std::string::npos;
  }
  /// Polls until the program has the keyboard; a deadline only as the timeout. Nothing is read
  /// from the result file meanwhile, so that a held run stays where it is.
  bool WaitForKeysTaken() const {
    const auto deadline = std::chrono::steady_clock::now() + TmuxSession::kTimeout;
    while (!KeysTaken()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  void StartTheShell() {
    // bash and zsh with their line editing, as people use them; no start-up files.
    if (trial().shell == Shell::kBash) {
      tmux.Type("exec bash --norc --noprofile -i");
      tmux.Keys({"Enter"});
    } else if (trial().shell == Shell::kZsh) {
      tmux.Type("exec zsh -f -i");
      tmux.Keys({"Enter"});
    }
    tmux.Run("PS1='$ '; stty -g > modes-before; tty > terminal-name; test -n \"$BASH_VERSION\"; " +
             std::string("echo \"b=$? z=${ZSH_VERSION:+1}\" > shell-seen"));
    ASSERT_EQ(tmux.WaitForExit(), 0);
    const char* expected = trial().shell == Shell::kBash  ? "b=0 z=\n"
                           : trial().shell == Shell::kZsh ? "b=1 z=1\n"
                                                          : "b=1 z=\n";
    ASSERT_EQ(drive.Read("shell-seen"), expected) << "the shell under test runs";
    terminal_ = drive.Read("terminal-name").value_or("");
    while (!terminal_.empty() && terminal_.back() == '\n') terminal_.pop_back();
    ASSERT_FALSE(terminal_.empty());
  }

  /// Starts the program as the shell's foreground job and holds it at the trial's stage.
  void StartAndHold() {
    if (printer != nullptr) {
      ASSERT_TRUE(printer->ready());
    }
    tmux.Type(seam.Command(testing::ShellQuote(ZELMAR_B_PATH)));
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitForText("How many digits?", &s)) << s.Dump();
    program = tmux.ProgramPid();
    ASSERT_NE(program, 0);
    ASSERT_TRUE(
        testing::HoldUntil(file, seam, program, [this] { return testing::WaitsForAKey(seam); }));
    if (trial().stage != RunStage::kPrompt) {
      if (trial().stage == RunStage::kPhase) tmux.Keys({"C-p"});
      tmux.Type(testing::kLongRun);
      tmux.Keys({"Enter"});
      ASSERT_TRUE(tmux.WaitFor(testing::RunHasBegun, &s)) << s.Dump();
    }
    ASSERT_TRUE(testing::HoldAtStage(trial().stage, tmux, file, seam, program, printer.get()))
        << "held at the stage";
  }

  /// Ctrl+Z, then `bg`, then a command of the shell's own while the program runs on behind it.
  void StopAndResumeInTheBackground() {
    tmux.Keys({"C-z"});
    // Nothing is taken from a held result file until `fg`: the run stays where the stop met it.
    // "Stopped" from bash and dash, "suspended" from zsh.
    ASSERT_TRUE(testing::HoldStillUntil(seam, program, [this] {
      const PaneScreen p = tmux.Capture();
      return p.FindRow("Stopped") != 0 || p.FindRow("suspended") != 0;
    })) << "the shell reports the job stopped";
    tmux.Type("bg");
    tmux.Keys({"Enter"});
    // The shell's prompt again, below its job line: a command typed before it would come out
    // after the prompt on one row.
    ASSERT_TRUE(testing::HoldStillUntil(seam, program, [this] {
      s = tmux.Capture();
      const int bg = s.FindRow("$ bg");
      return bg != 0 && s.cursor_row > bg + 1 && s.Row(s.cursor_row) == "$";
    })) << s.Dump();
    tmux.Type(kShellCommand);
    tmux.Keys({"Enter"});
    ASSERT_TRUE(testing::HoldStillUntil(seam, program, [this] {
      s = tmux.Capture();
      return HasRow(s, kShellOutput);
    })) << s.Dump();
    EXPECT_FALSE(KeysTaken()) << "in the background the terminal keeps the shell's modes\n"
                              << TerminalModes();
    s = tmux.Capture();
    EXPECT_TRUE(HasRow(s, "$ bg") && HasRow(s, kShellOutput))
        << "in the background the program draws nothing over the shell's lines\n"
        << s.Dump();
  }

  /// With the closing prompt waiting in the background: nothing of it drawn over the shell's
  /// lines, and once `fg` has given the terminal back the report's row `report` and the closing
  /// prompt, the shell's lines gone.
  void ExpectTheReportOnlyInTheForeground(const std::string& report) {
    s = tmux.Capture();
    EXPECT_EQ(s.FindRow("Hit any key to return to system"), 0)
        << "nothing drawn in the background\n"
        << s.Dump();
    EXPECT_TRUE(HasRow(s, kShellOutput)) << s.Dump();
    tmux.Run("fg");
    ASSERT_TRUE(tmux.WaitFor(
        [&report](const PaneScreen& p) {
          return p.FindRow(report) != 0 && p.FindRow("Hit any key to return to system") != 0 &&
                 !HasRow(p, kShellOutput);
        },
        &s))
        << "the report and the closing prompt, once in the foreground\n"
        << s.Dump();
  }

  /// Lets the held run write on to its end.
  void Release() {
    file.Release();
    if (printer != nullptr) printer->Release();
  }

  /// Presses a key once the closing prompt waits for one (its short pause over, when a key would
  /// be thrown away); the status `fg` reports.
  int PressKeysUntilTheEnd() {
    EXPECT_TRUE(seam.WaitForTheClosingPrompt(program)) << "the run told " << seam.Events();
    tmux.Type("x");
    return tmux.WaitForExit(&s);
  }

  testing::ScratchFolder drive;
  testing::WaitSeam seam{drive.path()};
  testing::HeldResultFile file{drive / "pi.txt"};
  std::unique_ptr<testing::PhaseHold> printer =
      trial().stage == RunStage::kPhase
          ? std::make_unique<testing::PhaseHold>(drive.path(), ZELMAR_B_PATH, testing::kLongRun,
                                                 trial().phase, seam)
          : nullptr;
  TmuxSession tmux{drive.path(), testing::EndedOnPurposeEnvironment()};
  std::string terminal_;
  int program = 0;
  PaneScreen s;
};

TEST_P(ShellJobControl, FgGivesTheKeyboardAndTheWholeConsoleBack) {
  if (trial().stage == RunStage::kPhase || trial().stage == RunStage::kResultFile) {
    ASSERT_TRUE(
        testing::CompleteResultFile(ZELMAR_B_PATH, testing::kLongRun).ends_with(" days\r\n"));
  }
  ASSERT_NO_FATAL_FAILURE(StartTheShell());
  ASSERT_NO_FATAL_FAILURE(StartAndHold());
  ASSERT_NO_FATAL_FAILURE(StopAndResumeInTheBackground());

  tmux.Run("fg");
  // The key reader takes the keyboard whatever the program's own thread waits for, a held write
  // included, and the console is drawn whole again before any key.
  EXPECT_TRUE(WaitForKeysTaken()) << "back in the foreground, it takes the keyboard\n"
                                  << TerminalModes();
  int status = -1;
  switch (trial().stage) {
    case RunStage::kPrompt:
    case RunStage::kPause:
    case RunStage::kClosingPrompt:
      ASSERT_TRUE(tmux.WaitFor(ConsoleRedrawn, &s)) << "the whole console again\n" << s.Dump();
      if (trial().stage == RunStage::kClosingPrompt) {
        EXPECT_NE(s.FindRow("*Break*"), 0) << s.Dump();
        EXPECT_NE(s.FindRow("Hit any key to return to system"), 0) << s.Dump();
        Release();
        status = PressKeysUntilTheEnd();
        break;
      }
      if (trial().stage == RunStage::kPrompt) {
        tmux.Type("52");
        tmux.Keys({"Enter"});
      } else {
        tmux.Type("q");  // ends the pause
      }
      Release();
      status = tmux.WaitForExit(&s, std::chrono::minutes(2));
      break;
    case RunStage::kPhase:
    case RunStage::kResultFile:
    case RunStage::kAwaitingReader:
      // Held in its write, the run looks a few times a second whether it has the terminal back.
      ASSERT_TRUE(tmux.WaitFor(
          [](const PaneScreen& p) {
            return ConsoleTopRow(p.Row(1)) && !HasRow(p, "$ bg") && !HasRow(p, kShellOutput) &&
                   p.FindRow("$ fg") == 0;
          },
          &s))
          << "the whole console again, the run still held\n"
          << s.Dump();
      Release();
      status = tmux.WaitForExit(&s, std::chrono::minutes(2));
      break;
  }
  EXPECT_EQ(status, 0) << "the exit status `fg` reports\n" << s.Dump();
  const std::string digits = trial().stage == RunStage::kPrompt ? "52" : testing::kLongRun;
  if (trial().stage != RunStage::kClosingPrompt) {
    EXPECT_NE(s.FindRow("Pi to  " + digits + "  digits..."), 0) << "the run finished\n" << s.Dump();
    EXPECT_FALSE(HasRow(s, "$ bg") || HasRow(s, kShellOutput) || s.FindRow("$ fg") != 0)
        << "the shell's lines of the background were drawn over\n"
        << s.Dump();
  }
  tmux.Keys({"C-u"});
  tmux.Run("stty -g > modes-after");
  ASSERT_EQ(tmux.WaitForExit(&s), 0) << s.Dump();
  EXPECT_EQ(drive.Read("modes-after"), drive.Read("modes-before"))
      << "the terminal's modes after the run are those before it";
  EXPECT_TRUE(tmux.ShellEchoesNormally(&s)) << s.Dump();

  const std::string written = file.Finish();
  if (trial().stage == RunStage::kClosingPrompt) {
    EXPECT_FALSE(written.ends_with(" days\r\n")) << "a break leaves no complete file";
  } else if (trial().stage != RunStage::kPrompt) {
    EXPECT_TRUE(written.ends_with(" days\r\n") &&
                testing::IsResultFilePrefix(
                    written, testing::CompleteResultFile(ZELMAR_B_PATH, testing::kLongRun)))
        << "pi.txt is complete; " << written.size() << " bytes written";
  }
}

std::vector<Trial> AllTrials() {
  std::vector<Trial> trials;
  for (const Shell shell : {Shell::kBash, Shell::kDash, Shell::kZsh}) {
    trials.push_back({shell, RunStage::kPrompt});
    trials.push_back({shell, RunStage::kPause});
    for (int phase = 1; phase <= 4; ++phase) trials.push_back({shell, RunStage::kPhase, phase});
    trials.push_back({shell, RunStage::kResultFile});
    trials.push_back({shell, RunStage::kClosingPrompt});
  }
  return trials;
}

std::string Name(const ::testing::TestParamInfo<Trial>& info) { return TrialName(info.param); }

INSTANTIATE_TEST_SUITE_P(Stages, ShellJobControl, ::testing::ValuesIn(AllTrials()), Name);

// A break (SIGINT from outside) that meets the run in the background: its report and closing prompt
// are drawn only once `fg` has given it the terminal; a key then ends the run.
class BreakInTheBackground : public ShellJobControl {};

TEST_P(BreakInTheBackground, ShowsItsReportOnceInTheForeground) {
  ASSERT_NO_FATAL_FAILURE(StartTheShell());
  ASSERT_NO_FATAL_FAILURE(StartAndHold());
  ASSERT_NO_FATAL_FAILURE(StopAndResumeInTheBackground());
  const std::size_t sent_at = seam.Mark();
  ASSERT_EQ(kill(program, SIGINT), 0);
  // The break ends the held write; the closing prompt then waits, in the background.
  ASSERT_TRUE(testing::HoldUntil(file, seam, program,
                                 [&] { return testing::WaitsForAKey(seam, sent_at); }));
  ASSERT_NO_FATAL_FAILURE(ExpectTheReportOnlyInTheForeground("*Break*"));
  EXPECT_TRUE(WaitForKeysTaken()) << TerminalModes();
  Release();
  EXPECT_EQ(PressKeysUntilTheEnd(), 0) << s.Dump();
  tmux.Keys({"C-u"});
  tmux.Run("stty -g > modes-after");
  ASSERT_EQ(tmux.WaitForExit(&s), 0) << s.Dump();
  EXPECT_EQ(drive.Read("modes-after"), drive.Read("modes-before"));
  EXPECT_TRUE(testing::IsResultFilePrefix(
      file.Finish(), testing::CompleteResultFile(ZELMAR_B_PATH, testing::kLongRun)));
}

INSTANTIATE_TEST_SUITE_P(Stages, BreakInTheBackground,
                         ::testing::Values(Trial{Shell::kBash, RunStage::kResultFile},
                                           Trial{Shell::kDash, RunStage::kResultFile},
                                           Trial{Shell::kZsh, RunStage::kResultFile},
                                           Trial{Shell::kBash, RunStage::kPhase, 2}),
                         Name);

// A fatal error that meets the run in the background (the reader of pi.txt goes away): its report
// and closing prompt are drawn only once `fg` has given it the terminal; the run ends with the
// fatal-error status.
class FatalErrorInTheBackground : public ShellJobControl {};

TEST_P(FatalErrorInTheBackground, ShowsItsReportOnceInTheForeground) {
  ASSERT_NO_FATAL_FAILURE(StartTheShell());
  ASSERT_NO_FATAL_FAILURE(StartAndHold());
  ASSERT_NO_FATAL_FAILURE(StopAndResumeInTheBackground());
  file.CloseReader();
  ASSERT_TRUE(testing::HoldUntil(file, seam, program, [this] {
    return testing::WaitsForAKey(seam);
  })) << "the closing prompt waits, in the background";
  ASSERT_NO_FATAL_FAILURE(
      ExpectTheReportOnlyInTheForeground("Device I/O error in module ZELMAR_B"));
  EXPECT_TRUE(WaitForKeysTaken()) << TerminalModes();
  EXPECT_EQ(PressKeysUntilTheEnd(), 1) << "the fatal-error status\n" << s.Dump();
  tmux.Keys({"C-u"});
  tmux.Run("stty -g > modes-after");
  ASSERT_EQ(tmux.WaitForExit(&s), 0) << s.Dump();
  EXPECT_EQ(drive.Read("modes-after"), drive.Read("modes-before"));
}

INSTANTIATE_TEST_SUITE_P(Stages, FatalErrorInTheBackground,
                         ::testing::Values(Trial{Shell::kBash, RunStage::kResultFile},
                                           Trial{Shell::kDash, RunStage::kResultFile},
                                           Trial{Shell::kZsh, RunStage::kResultFile}),
                         Name);

// Started in the background (`program &`), the run draws nothing and leaves the terminal as it is;
// `fg` gives it the keyboard and the whole console.
class StartedInTheBackground : public ShellJobControl {};

TEST_P(StartedInTheBackground, DrawsNothingUntilFg) {
  ASSERT_NO_FATAL_FAILURE(StartTheShell());
  tmux.Type(testing::ShellQuote(ZELMAR_B_PATH) + " &");
  tmux.Keys({"Enter"});
  tmux.Type(kShellCommand);
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor([](const PaneScreen& p) { return HasRow(p, kShellOutput); }, &s))
      << s.Dump();
  EXPECT_EQ(s.FindRow("How many digits?"), 0) << "nothing drawn in the background\n" << s.Dump();
  EXPECT_FALSE(KeysTaken()) << TerminalModes();
  tmux.Run("fg");
  ASSERT_TRUE(tmux.WaitFor(ConsoleRedrawn, &s)) << "the whole console\n" << s.Dump();
  EXPECT_TRUE(KeysTaken()) << TerminalModes();
  tmux.Type("52");
  tmux.Keys({"Enter"});
  EXPECT_EQ(tmux.WaitForExit(&s), 0) << s.Dump();
  EXPECT_NE(s.FindRow("Pi to  52  digits..."), 0) << s.Dump();
  file.Release();
  tmux.Run("stty -g > modes-after");
  ASSERT_EQ(tmux.WaitForExit(&s), 0) << s.Dump();
  EXPECT_EQ(drive.Read("modes-after"), drive.Read("modes-before"));
  EXPECT_TRUE(file.Finish().ends_with(" days\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Shells, StartedInTheBackground,
                         ::testing::Values(Trial{Shell::kBash, RunStage::kPrompt},
                                           Trial{Shell::kDash, RunStage::kPrompt},
                                           Trial{Shell::kZsh, RunStage::kPrompt}),
                         Name);

}  // namespace
}  // namespace zelmar::testing
