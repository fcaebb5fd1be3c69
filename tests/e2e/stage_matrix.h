#pragma once

// The stage matrix of the real terminal: a run of ZELMAR_B typed into a shell in tmux is held at a
// stage (see RunStage), ended there in one way, and what it leaves is checked against what its
// row expects: its exit status, the screen, pi.txt, the terminal given back. Each table
// (SignalAtStage, InTheBackground, LimitAtStage) is a list of StageRow-based trials over this one
// drive: each row says where it holds the run and what its end must be, and the table adds its
// way of ending.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>

#include "tests/support/hang_guard.h"
#include "tests/support/held_run.h"
#include "tests/support/long_run.h"
#include "tests/support/programs_under_test.h"
#include "tests/support/report_line.h"
#include "tests/support/run_stage.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell_command.h"
#include "tests/support/tmux_session.h"
#include "tests/support/wait_seam.h"

namespace zelmar::testing {

/// What a run leaves of pi.txt when it ends.
enum class FileAtTheEnd {
  kPrefix,            ///< a prefix of the complete file (the file cut short, or whole)
  kPrefixNotEmpty,    ///< a prefix, and something: the run was held in the writing
  kNothing,           ///< nothing: the run ended before the phases did
  kWhole,             ///< the complete file (but for the times)
  kWholeUnlessReport  ///< the complete file, unless the run ended through the fatal-error report
};

/// What the screen shows at the end, beyond what every end leaves.
enum class ScreenAtTheEnd {
  kAsItWas,          ///< whatever the stage and the way of ending left
  kNoClosingPrompt,  ///< neither "*Break*" nor the closing prompt: the run ended without a word
  kBreak             ///< "*Break*": the run ended after a break
};

/// Whether the run may end through the fatal-error report "Out of memory".
enum class ReportAtTheEnd {
  kNone,                ///< never: no report on the screen
  kOutOfMemoryAllowed,  ///< either the expected status or the report with the fatal status
  kOutOfMemory          ///< always: the report with the fatal status
};

/// A row's expectations of the run's end.
struct ExpectedEnd {
  int status = 0;
  ReportAtTheEnd report = ReportAtTheEnd::kNone;
  ScreenAtTheEnd screen = ScreenAtTheEnd::kAsItWas;
  FileAtTheEnd file = FileAtTheEnd::kPrefix;
};

/// A trial of the stage matrix: where it holds its run (the stage, the phase for RunStage::kPhase,
/// 1 to 4, the request and the pane's shell) and what it expects of the end. Each table adds its
/// way of ending.
struct StageRow {
  testing::RunStage stage = testing::RunStage::kPrompt;
  int phase = 0;
  const char* reply = testing::kLongRun;
  Shell shell = Shell::kDash;
  ExpectedEnd expected;
};

/// The fatal-error report of ZELMAR_B on the screen: its message, or "" when there is none.
inline std::string ReportOnScreen(const PaneScreen& s) {
  for (int row = 1; row <= TmuxSession::kRows; ++row) {
    std::string message = testing::ReportMessage(s.Row(row), testing::kZelmarB.module);
    if (!message.empty()) return message;
  }
  return "";
}

/// "Prompt", "Phase3", "Phase1_131051", "ResultFile_Bash": the row's part of a trial's name.
inline std::string StageRowName(const StageRow& row) {
  std::string name = testing::StageName(row.stage);
  if (row.stage == testing::RunStage::kPhase) name += std::to_string(row.phase);
  if (std::string(row.reply) != testing::kLongRun) name += "_Of" + std::string(row.reply);
  if (row.shell != Shell::kDash) name += std::string("_") + ShellName(row.shell);
  return name;
}

/// The one drive of the stage matrix, for a table of `Trial`s (each a StageRow).
template <typename Trial>
class StageMatrix : public ::testing::TestWithParam<Trial> {
  static_assert(std::is_base_of_v<StageRow, Trial>);

 protected:
  const Trial& trial() const { return this->GetParam(); }
  testing::RunStage stage() const { return trial().stage; }

  /// Types `command` (which starts ZELMAR_B, perhaps through another program) into the shell,
  /// with the seam handed to it, and waits until the run tells that its prompt waits.
  void Launch(const std::string& command) {
    if (printer != nullptr) {
      ASSERT_TRUE(printer->ready())
          << "the echo of a whole run holds a place in phase " << trial().phase;
    }
    tmux.Run(seam.Command(command));
    ASSERT_TRUE(seam.WaitFor(testing::SeamEvent::kWaitForKey, 0))
        << "the prompt waits; the run told " << seam.Events();
  }

  /// Takes the run of process `pid` (at its prompt) to the trial's stage and holds it there: past
  /// the prompt the reply is typed (after the printer echo's key for a phase) and taken first.
  void HoldAtTheStage(int program) {
    pid = program;
    ASSERT_GT(pid, 0) << "no program process";
    if (stage() != testing::RunStage::kPrompt) {
      if (stage() == testing::RunStage::kPhase) tmux.Keys({"C-p"});
      tmux.Type(trial().reply);
      tmux.Keys({"Enter"});
      // The keys of the stage come after the reply has been taken, or the prompt would act on
      // them.
      PaneScreen s;
      ASSERT_TRUE(tmux.WaitFor(testing::RunHasBegun, &s)) << "the run has not begun\n" << s.Dump();
    }
    ASSERT_TRUE(testing::HoldAtStage(stage(), tmux, file, seam, pid, printer.get()))
        << "held at " << StageRowName(trial()) << "; the run told " << seam.Events();
  }

  /// Waits until `held()`, the run let write on in its file meanwhile.
  bool Hold(const std::function<bool()>& held) { return testing::HoldUntil(file, seam, pid, held); }

  /// Lets the held run write on to its end.
  void Release() {
    file.Release();
    if (printer != nullptr) printer->Release();
  }

  /// Presses a key once the closing prompt waits for one (its short pause over, when a key would
  /// be thrown away); the exit status the shell reports.
  int PressKeyAtTheClosingPrompt(PaneScreen* last) {
    EXPECT_TRUE(seam.WaitForTheClosingPrompt(pid))
        << "the closing prompt waits for a key; the run told " << seam.Events();
    tmux.Type("x");
    return tmux.WaitForExit(last);
  }

  /// Whether the program ends by itself, the test doing nothing more (a guard against a hang, not
  /// a measure of the run).
  bool GoneByItself() const {
    return testing::GoneBy(pid, std::chrono::steady_clock::now() + kHangGuard);
  }

  /// The run's end against the row's expectations: `status` is the exit status the shell
  /// reported and `s` the screen at the end; then the terminal given back and pi.txt.
  void ExpectTheEnd(int status, PaneScreen& s) {
    const std::string report = ReportOnScreen(s);
    this->RecordProperty("outcome",
                         report.empty() ? "exit status " + std::to_string(status) : report);
    ExpectTheStatus(status, report, s);
    ExpectTheScreen(s);
    ExpectTheTerminalGivenBack(s);
    ExpectTheResultFile(trial().expected.file, report);
  }

  /// The exit status and the fatal-error report (`report`, its message on the screen `s`, or
  /// "") against the row's.
  void ExpectTheStatus(int status, const std::string& report, const PaneScreen& s) {
    const ExpectedEnd& expected = trial().expected;
    const bool out_of_memory =
        expected.report == ReportAtTheEnd::kOutOfMemory ||
        (expected.report == ReportAtTheEnd::kOutOfMemoryAllowed && report == "Out of memory");
    if (out_of_memory) {
      EXPECT_EQ(report, "Out of memory") << s.Dump();
      EXPECT_EQ(status, testing::kZelmarB.fatal_status) << s.Dump();
    } else {
      EXPECT_EQ(report, "") << "no other report\n" << s.Dump();
      EXPECT_EQ(status, expected.status) << s.Dump();
    }
  }

  /// What the row expects of the screen at the end, `s`.
  void ExpectTheScreen(const PaneScreen& s) {
    switch (trial().expected.screen) {
      case ScreenAtTheEnd::kAsItWas:
        break;
      case ScreenAtTheEnd::kNoClosingPrompt:
        EXPECT_EQ(s.FindRow("Hit any key"), 0) << s.Dump();
        EXPECT_EQ(s.FindRow("*Break*"), 0) << s.Dump();
        break;
      case ScreenAtTheEnd::kBreak:
        EXPECT_NE(s.FindRow("*Break*"), 0) << s.Dump();
        break;
    }
  }

  /// The terminal given back, `s` being the screen at the end: the shell's report on a row of its
  /// own below the program's, the modes, the scrolling region and auto-wrap the shell's, and the
  /// shell echoing as before.
  void ExpectTheTerminalGivenBack(PaneScreen& s) {
    EXPECT_TRUE(testing::ShellReportsOnAFreshRow(s))
        << "the shell's report stands on a row the program wrote: the terminal was given back "
           "with the cursor inside the program's rows, not below them\n"
        << s.Dump();
    EXPECT_TRUE(tmux.ModesAsBefore()) << "the terminal's modes after the run";
    EXPECT_TRUE(tmux.ScrollingAndWrapAsNormal());
    EXPECT_TRUE(tmux.ShellEchoesNormally(&s)) << s.Dump();
  }

  /// What the run wrote of pi.txt, checked against `expected` and the complete file of the
  /// request; `report` is the fatal-error report's message on the screen, if any.
  void ExpectTheResultFile(FileAtTheEnd expected, const std::string& report = "") {
    const std::string& complete = testing::CompleteResultFile(ZELMAR_B_PATH, trial().reply);
    ASSERT_TRUE(complete.ends_with(" days\r\n")) << "an undisturbed run of the request";
    const std::string& written = file.Finish();
    EXPECT_TRUE(testing::IsResultFilePrefix(written, complete))
        << "what the run wrote of pi.txt is a prefix of the complete file; it wrote "
        << written.size() << " bytes";
    const bool whole = written.ends_with(" days\r\n");
    switch (expected) {
      case FileAtTheEnd::kPrefix:
        break;
      case FileAtTheEnd::kPrefixNotEmpty:
        EXPECT_FALSE(written.empty()) << "held in the writing";
        this->RecordProperty("pi.txt bytes of " + std::to_string(complete.size()),
                             std::to_string(written.size()));
        break;
      case FileAtTheEnd::kNothing:
        EXPECT_EQ(written, "") << "no result file before the phases end";
        break;
      case FileAtTheEnd::kWhole:
        EXPECT_TRUE(whole) << "a normal end leaves the complete pi.txt; it holds " << written.size()
                           << " bytes";
        break;
      case FileAtTheEnd::kWholeUnlessReport:
        EXPECT_TRUE(whole || !report.empty())
            << "a normal end leaves the complete pi.txt; it holds " << written.size() << " bytes";
        break;
    }
  }

  testing::ScratchFolder drive;
  testing::WaitSeam seam{drive.path()};
  testing::HeldResultFile file{drive / "pi.txt", stage() == testing::RunStage::kAwaitingReader};
  std::unique_ptr<testing::PhaseHold> printer =
      stage() == testing::RunStage::kPhase
          ? std::make_unique<testing::PhaseHold>(drive.path(), ZELMAR_B_PATH, trial().reply,
                                                 trial().phase, seam)
          : nullptr;
  TmuxSession tmux{drive.path(), testing::EndedOnPurposeEnvironment(), trial().shell};
  int pid = 0;
};

}  // namespace zelmar::testing
