// Signals sent to the real program in a real terminal (an interactive shell in tmux), at every
// stage of a run at which the test can hold it, so that the signal meets the stage however fast
// the run is: the prompt, a pause (the pause key holds the run at its next break check), the
// result file (a FIFO whose reader is the test: the run waits in its write until the test reads)
// and the closing prompt after a break. Nothing holds a phase that is computing: a signal there
// is acted upon at the phase's next break check, as in a pause, and the break loops on the fakes
// try every check of every phase.
//
// Whatever the stage: the terminal's modes are those the shell had, the shell echoes as before,
// the process is gone within a second of a terminating signal, what it wrote of pi.txt is a
// prefix of the complete file, and the exit status is the one the signal calls for.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/held_run.h"
#include "tests/support/long_run.h"
#include "tests/support/run_stage.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell_command.h"
#include "tests/support/tmux_session.h"

namespace zelmar {
namespace {

using e2e::PaneScreen;
using e2e::TmuxSession;

constexpr const char* kDoneMark = "\u263B";
using testing::HeldResultFile;
using testing::kLongRun;
using testing::WaitsForAKey;

using testing::RunStage;
using testing::StageName;

struct Trial {
  int signal;
  RunStage stage;
};

void PrintTo(const Trial& trial, std::ostream* out) {
  *out << sigabbrev_np(trial.signal) << " at " << StageName(trial.stage);
}

std::string Name(const ::testing::TestParamInfo<Trial>& info) {
  return std::string(sigabbrev_np(info.param.signal)) + "_" + StageName(info.param.stage);
}

/// The complete result file of an undisturbed run of the long request, made once.
const std::string& CompleteFile() {
  static const std::string file = [] {
    testing::ScratchFolder drive;
    testing::ChildLaunch launch;
    launch.argv = {ZELMAR_B_PATH};
    launch.input = std::string(kLongRun) + "\n";
    launch.directory = drive.path();
    launch.timeout_ms = 120000;
    testing::RunChild(launch);
    return drive.Read("pi.txt").value_or("");
  }();
  return file;
}

bool IsSpinnerGlyph(const std::string& glyph) {
  return glyph == "|" || glyph == "/" || glyph == "-" || glyph == "\\";
}

/// What a progress cell shows: "" nothing, "spinner", "done".
std::string Progress(const PaneScreen& s, int phase) {
  const std::string& glyph = s.cell(2, phase).glyph;
  if (glyph == kDoneMark) return "done";
  return IsSpinnerGlyph(glyph) ? "spinner" : "";
}

/// Whether the screen shows that the run has begun: the reply taken and the progress row begun.
bool RunHasBegun(const PaneScreen& s) {
  return !Progress(s, 1).empty() && s.Row(1) == std::string("How many digits? ") + kLongRun;
}

/// Whether the shell's report of the exit status stands on a row of its own, with nothing the
/// program wrote left on it: the program gave the terminal back with the cursor below its rows.
bool ShellReportsOnAFreshRow(const PaneScreen& s) {
  const int row = s.FindRow("EXIT");
  if (row == 0) return false;
  const std::string text = s.Row(row);
  const std::size_t equals = text.find('=');
  return text.starts_with("EXIT") && equals != std::string::npos && equals + 1 < text.size() &&
         text.find_first_not_of("0123456789", equals + 1) == std::string::npos;
}

class SignalAtStage : public ::testing::TestWithParam<Trial> {
 protected:
  int signal() const { return GetParam().signal; }
  RunStage stage() const { return GetParam().stage; }
  bool Terminating() const {
    return signal() == SIGTERM || signal() == SIGHUP || signal() == SIGQUIT;
  }
  bool Crash() const { return signal() == SIGSEGV || signal() == SIGABRT; }

  /// Starts the program, holds it at the trial's stage and sends the signal; then lets the run
  /// write its file on.
  void SignalAtTheStage() {
    tmux.Run(e2e::ShellQuote(ZELMAR_B_PATH));
    PaneScreen s;
    ASSERT_TRUE(tmux.WaitFor(
        [](const PaneScreen& p) {
          return p.Row(1) == "How many digits?" && p.cursor_row == 1 && p.cursor_column == 18;
        },
        &s))
        << "no prompt\n"
        << s.Dump();
    pid = tmux.ProgramPid();
    ASSERT_GT(pid, 0) << "no program process";
    ASSERT_TRUE(Hold([this] { return WaitsForAKey(pid); })) << "the prompt waits for the reply";
    if (stage() != RunStage::kPrompt) {
      tmux.Type(kLongRun);
      tmux.Keys({"Enter"});
      // The keys of the stage come after the reply has been taken, or the prompt would act on
      // them.
      ASSERT_TRUE(tmux.WaitFor(RunHasBegun, &s)) << "the run has not begun\n" << s.Dump();
    }
    ASSERT_TRUE(testing::HoldAtStage(stage(), tmux, file, pid)) << "held at " << StageName(stage());
    if (stage() == RunStage::kPause) {
      held = tmux.Capture();
      ASSERT_EQ(held.FindRow("*Break*"), 0) << held.Dump();
    }
    sent_at = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(pid, signal()), 0);
    file.Release();
  }

  bool Hold(const std::function<bool()>& held_now) {
    return testing::HoldUntil(file, pid, held_now);
  }

  /// Presses a key until the program has ended (keys during the closing prompt's short pause are
  /// thrown away); then clears the shell's line of any key that came too late.
  int PressKeyAtTheClosingPrompt(PaneScreen* last) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      tmux.Type("x");
      if (tmux.WaitForText("EXIT", last, std::chrono::milliseconds(500))) break;
    }
    const int status = tmux.WaitForExit(last);
    tmux.Keys({"C-u"});
    return status;
  }

  /// Whether the process has gone within a second of the signal.
  bool GoneWithinASecond() const {
    while (kill(pid, 0) == 0) {
      if (std::chrono::steady_clock::now() - sent_at > std::chrono::seconds(1)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  testing::ScratchFolder drive;
  HeldResultFile file{drive.path() + "/pi.txt"};
  TmuxSession tmux{drive.path()};
  int pid = 0;
  PaneScreen held;
  std::chrono::steady_clock::time_point sent_at;
};

TEST_P(SignalAtStage, EndsAsTheSignalSaysWithTheTerminalGivenBack) {
  const std::string& complete = CompleteFile();
  ASSERT_TRUE(complete.ends_with(" days\r\n"));
  ASSERT_NO_FATAL_FAILURE(SignalAtTheStage());
  PaneScreen s;
  int status = -1;
  if (signal() == SIGINT && stage() != RunStage::kClosingPrompt) {
    ASSERT_TRUE(tmux.WaitFor(
        [](const PaneScreen& p) {
          const int row = p.FindRow("*Break*");
          return row != 0 && p.Row(row + 1) == "Hit any key to return to system";
        },
        &s))
        << "\"*Break*\" at the cursor and the closing prompt on the row below\n"
        << s.Dump();
    EXPECT_TRUE(s.Row(s.FindRow("*Break*")).ends_with("*Break*")) << s.Dump();
    status = PressKeyAtTheClosingPrompt(&s);
  } else {
    if (Terminating() || Crash()) {
      EXPECT_TRUE(GoneWithinASecond());
    }
    status = tmux.WaitForExit(&s);
  }

  if (signal() == SIGINT) {
    // A break, or at the closing prompt a key like any other.
    EXPECT_EQ(status, 0) << s.Dump();
  } else {
    EXPECT_EQ(status, 128 + signal()) << s.Dump();
    if (stage() != RunStage::kClosingPrompt) {
      EXPECT_EQ(s.FindRow("Hit any key"), 0) << s.Dump();
      EXPECT_EQ(s.FindRow("*Break*"), 0) << s.Dump();
    }
  }
  if (stage() == RunStage::kPrompt) {
    EXPECT_TRUE(s.Row(1).starts_with("How many digits?") &&
                s.Row(1).find(kLongRun) == std::string::npos)
        << "the signal came at the prompt\n"
        << s.Dump();
  }
  EXPECT_TRUE(ShellReportsOnAFreshRow(s))
      << "the shell's report stands on a row the program wrote: the terminal was given back "
         "with the cursor inside the program's rows, not below them\n"
      << s.Dump();
  EXPECT_TRUE(tmux.ModesAsBefore()) << "the terminal's modes after the run";
  EXPECT_TRUE(tmux.ShellEchoesNormally(&s)) << s.Dump();
  const std::string& written = file.Finish();
  EXPECT_TRUE(testing::IsResultFilePrefix(written, complete))
      << "what the run wrote of pi.txt is a prefix of the complete file; it wrote "
      << written.size() << " bytes";
  if (stage() == RunStage::kResultFile) {
    EXPECT_FALSE(written.empty());
    RecordProperty("pi.txt bytes of " + std::to_string(complete.size()),
                   std::to_string(written.size()));
  }
}

std::vector<Trial> AllTrials() {
  std::vector<Trial> trials;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    for (const RunStage stage :
         {RunStage::kPrompt, RunStage::kPause, RunStage::kResultFile, RunStage::kClosingPrompt}) {
      trials.push_back({signal, stage});
    }
  }
  for (const int signal : {SIGSEGV, SIGABRT}) {
    for (const RunStage stage : {RunStage::kPrompt, RunStage::kResultFile, RunStage::kPause}) {
      trials.push_back({signal, stage});
    }
  }
  return trials;
}

INSTANTIATE_TEST_SUITE_P(Stages, SignalAtStage, ::testing::ValuesIn(AllTrials()), Name);

/// Whether process `pid` is gone (or only a zombie waiting for its parent) within a second.
bool GoneWithinASecondOf(int pid, std::chrono::steady_clock::time_point from) {
  const auto running = [pid] {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string skip, state;
    // pid (name) state ...: the name holds no blank here.
    return stat >> skip >> skip >> state && state != "Z";
  };
  while (running()) {
    if (std::chrono::steady_clock::now() - from > std::chrono::seconds(1)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(HangUp, TheTerminalGoingAwayInAPauseEndsTheRunAtOnce) {
  // The pane goes with the whole tmux server while the pause key holds the run; the second time
  // the program ignores SIGHUP from the start (as under nohup), so only the end of its keyboard
  // and the failing writes to the terminal can end it.
  const std::string& complete = CompleteFile();
  for (const bool hangup_ignored : {false, true}) {
    const std::string trial = hangup_ignored ? "SIGHUP ignored" : "SIGHUP delivered";
    testing::ScratchFolder drive;
    HeldResultFile file(drive.path() + "/pi.txt");
    auto tmux = std::make_unique<TmuxSession>(drive.path());
    const std::string program = e2e::ShellQuote(ZELMAR_B_PATH);
    tmux->Run(hangup_ignored ? "sh -c " + e2e::ShellQuote("trap '' HUP; exec " + program)
                             : program);
    ASSERT_TRUE(tmux->WaitForText("How many digits?")) << trial;
    tmux->Type(kLongRun);
    tmux->Keys({"Enter"});
    PaneScreen s;
    ASSERT_TRUE(tmux->WaitFor(RunHasBegun, &s)) << trial << "\n" << s.Dump();
    const int pid = tmux->ProgramPid();
    ASSERT_GT(pid, 0) << trial;
    tmux->Keys({"C-s"});
    ASSERT_TRUE(testing::HoldUntil(file, pid, [pid] { return WaitsForAKey(pid); })) << trial;
    file.Release();
    const auto hung_up = std::chrono::steady_clock::now();
    tmux.reset();
    EXPECT_TRUE(GoneWithinASecondOf(pid, hung_up)) << trial;
    EXPECT_TRUE(testing::IsResultFilePrefix(file.Finish(), complete)) << trial;
  }
}

}  // namespace
}  // namespace zelmar
