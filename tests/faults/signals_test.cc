// Signals sent to the real program in a real terminal (an interactive shell in tmux), at every
// stage of a run that lasts long enough to be hit from outside: the prompt, phase 1, phase 3,
// the moment the result file appears, a pause, and the closing prompt after a break. Phases 2
// and 4 and the digit block on the screen take a few milliseconds even for the largest request,
// over before a signal can be aimed at them from what the terminal shows; the break loops on the
// fakes try every check of theirs.
//
// Whatever the stage: the terminal's modes are those the shell had, the shell echoes as before,
// the process is gone within a second of a terminating signal, pi.txt is absent or a prefix of
// the complete file, and the exit status is the one the signal calls for.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "tests/e2e/shell_command.h"
#include "tests/e2e/tmux_session.h"
#include "tests/faults/child_process.h"
#include "tests/faults/long_run.h"
#include "tests/faults/scratch_folder.h"

namespace zelmar {
namespace {

using e2e::PaneScreen;
using e2e::TmuxSession;

constexpr const char* kDoneMark = "\u263B";
using testing::kLongRun;
constexpr int kAttempts = 5;

enum class Stage { kPrompt, kPhase1, kPhase3, kResultFile, kPause, kClosingPrompt };

const char* StageName(Stage stage) {
  switch (stage) {
    case Stage::kPrompt:
      return "Prompt";
    case Stage::kPhase1:
      return "Phase1";
    case Stage::kPhase3:
      return "Phase3";
    case Stage::kResultFile:
      return "ResultFile";
    case Stage::kPause:
      return "Pause";
    case Stage::kClosingPrompt:
      return "ClosingPrompt";
  }
  return "";
}

struct Trial {
  int signal;
  Stage stage;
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

/// Whether the console shows the digit block (its header soon scrolls away) and not yet the
/// timing report that follows the file.
bool IsInDigitBlock(const PaneScreen& s) {
  return (s.FindRow("pi = 3+.") != 0 || s.FindRow("  : ") != 0) && s.FindRow("Pi to ") == 0;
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
  Stage stage() const { return GetParam().stage; }
  bool Terminating() const {
    return signal() == SIGTERM || signal() == SIGHUP || signal() == SIGQUIT;
  }
  bool Crash() const { return signal() == SIGSEGV || signal() == SIGABRT; }
  std::string PiTxt() const { return drive.path() + "/pi.txt"; }

  /// Starts the program, brings it to the trial's stage and sends the signal. False if the run
  /// moved on past the stage before the signal could be sent.
  bool SignalAtTheStage(std::string& why) {
    std::filesystem::remove(PiTxt());
    tmux.Run(e2e::ShellQuote(ZELMAR_B_PATH));
    PaneScreen s;
    if (!tmux.WaitFor(
            [](const PaneScreen& p) {
              return p.Row(1) == "How many digits?" && p.cursor_row == 1 && p.cursor_column == 18;
            },
            &s)) {
      why = "no prompt\n" + s.Dump();
      return false;
    }
    pid = tmux.ProgramPid();
    if (pid <= 0) {
      why = "no program process";
      return false;
    }
    if (stage() != Stage::kPrompt) {
      tmux.Type(kLongRun);
      tmux.Keys({"Enter"});
    }
    switch (stage()) {
      case Stage::kPrompt:
        break;
      case Stage::kPhase1:
      case Stage::kPause:
      case Stage::kClosingPrompt:
        if (!tmux.WaitFor([](const PaneScreen& p) { return Progress(p, 1) == "spinner"; }, &s)) {
          why = "phase 1 not seen\n" + s.Dump();
          return false;
        }
        if (stage() == Stage::kPause && !HoldInAPause(why)) return false;
        if (stage() == Stage::kClosingPrompt && !BreakToTheClosingPrompt(why)) return false;
        break;
      case Stage::kPhase3:
        if (!tmux.WaitFor(
                [](const PaneScreen& p) { return !Progress(p, 3).empty() || IsInDigitBlock(p); },
                &s) ||
            Progress(s, 3) != "spinner") {
          why = "phase 3 not seen\n" + s.Dump();
          return false;
        }
        break;
      case Stage::kResultFile: {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::filesystem::exists(PiTxt()) && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        break;
      }
    }
    sent_at = std::chrono::steady_clock::now();
    return kill(pid, signal()) == 0;
  }

  /// Ctrl+S, then two captures a while apart that show the same screen.
  bool HoldInAPause(std::string& why) {
    tmux.Keys({"C-s"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const PaneScreen before = tmux.Capture();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const PaneScreen after = tmux.Capture();
    if (before.Dump() != after.Dump() || Progress(after, 1) != "spinner") {
      why = "not held in phase 1\n" + after.Dump();
      return false;
    }
    return true;
  }

  bool BreakToTheClosingPrompt(std::string& why) {
    tmux.Keys({"C-c"});
    PaneScreen s;
    if (!tmux.WaitForText("Hit any key to return to system", &s)) {
      why = "no closing prompt after the break\n" + s.Dump();
      return false;
    }
    // A break that comes during the prompt's short pause is thrown away with the keys typed
    // ahead; the wait for a key begins after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    return true;
  }

  /// After the end: whether the signal came while the run stood at the trial's stage.
  bool HitTheStage(const PaneScreen& s, std::string& why) const {
    const bool file = std::filesystem::exists(PiTxt());
    bool hit = true;
    switch (stage()) {
      case Stage::kPrompt:
        hit = s.Row(1).starts_with("How many digits?") &&
              s.Row(1).find(kLongRun) == std::string::npos;
        break;
      case Stage::kPhase1:
      case Stage::kPause:
        hit = Progress(s, 1) == "spinner" && !file;
        break;
      case Stage::kPhase3:
        hit = Progress(s, 2) == "done" && Progress(s, 3) == "spinner" && !file;
        break;
      case Stage::kResultFile:
        hit = file;
        break;
      case Stage::kClosingPrompt:
        hit = s.FindRow("Hit any key to return to system") != 0;
        break;
    }
    if (!hit) why = std::string("the signal came after ") + StageName(stage()) + "\n" + s.Dump();
    return hit;
  }

  /// Presses a key until the program has ended (keys during the closing prompt's short pause are
  /// thrown away); then clears the shell's line of any key that came too late.
  int PressKeyUntilExit(PaneScreen* last) {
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

  e2e::TempDir drive;
  TmuxSession tmux{drive.path()};
  int pid = 0;
  std::chrono::steady_clock::time_point sent_at;
};

TEST_P(SignalAtStage, EndsAsTheSignalSaysWithTheTerminalGivenBack) {
  const std::string& complete = CompleteFile();
  ASSERT_TRUE(complete.ends_with(" days\r\n"));
  PaneScreen s;
  int status = -1;
  bool hit = false;
  std::string why;
  for (int attempt = 1; attempt <= kAttempts && !hit; ++attempt) {
    if (!SignalAtTheStage(why)) {
      // End the run that got away before the next attempt.
      if (pid > 0 && tmux.ProgramPid() == pid) kill(pid, SIGKILL);
      tmux.WaitForExit(&s);
      continue;
    }
    if (signal() == SIGINT && stage() != Stage::kClosingPrompt) {
      ASSERT_TRUE(tmux.WaitFor(
          [](const PaneScreen& p) {
            const int row = p.FindRow("*Break*");
            return row != 0 && p.Row(row + 1) == "Hit any key to return to system";
          },
          &s))
          << "\"*Break*\" at the cursor and the closing prompt on the row below\n"
          << s.Dump();
      EXPECT_TRUE(s.Row(s.FindRow("*Break*")).ends_with("*Break*")) << s.Dump();
      hit = HitTheStage(s, why);
      status = PressKeyUntilExit(&s);
    } else {
      if (Terminating() || Crash()) {
        EXPECT_TRUE(GoneWithinASecond());
      }
      status = tmux.WaitForExit(&s);
      hit = HitTheStage(s, why);
    }
  }
  ASSERT_TRUE(hit) << "no attempt hit the stage; the last: " << why;

  if (signal() == SIGINT) {
    // A break, or at the closing prompt a key like any other.
    EXPECT_EQ(status, 0) << s.Dump();
  } else {
    EXPECT_EQ(status, 128 + signal()) << s.Dump();
    if (stage() != Stage::kClosingPrompt) {
      EXPECT_EQ(s.FindRow("Hit any key"), 0) << s.Dump();
      EXPECT_EQ(s.FindRow("*Break*"), 0) << s.Dump();
    }
  }
  EXPECT_TRUE(ShellReportsOnAFreshRow(s))
      << "the shell's report stands on a row the program wrote: the terminal was given back "
         "with the cursor inside the program's rows, not below them\n"
      << s.Dump();
  EXPECT_TRUE(tmux.ModesAsBefore()) << "the terminal's modes after the run";
  EXPECT_TRUE(tmux.ShellEchoesNormally(&s)) << s.Dump();
  const std::string file = e2e::ReadFile(PiTxt());
  if (std::filesystem::exists(PiTxt())) {
    EXPECT_TRUE(testing::IsResultFilePrefix(file, complete))
        << "pi.txt is a prefix of the complete file; it holds " << file.size() << " bytes";
  }
  if (stage() == Stage::kResultFile) {
    RecordProperty("pi.txt bytes of " + std::to_string(complete.size()),
                   std::to_string(file.size()));
  }
}

std::vector<Trial> AllTrials() {
  std::vector<Trial> trials;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    for (const Stage stage : {Stage::kPrompt, Stage::kPhase1, Stage::kPhase3, Stage::kResultFile,
                              Stage::kPause, Stage::kClosingPrompt}) {
      trials.push_back({signal, stage});
    }
  }
  for (const int signal : {SIGSEGV, SIGABRT}) {
    for (const Stage stage : {Stage::kPrompt, Stage::kPhase1, Stage::kResultFile, Stage::kPause}) {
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

TEST(HangUp, TheTerminalGoingAwayInPhase1EndsTheRunAtOnce) {
  // The pane goes with the whole tmux server; the second time the program ignores SIGHUP from
  // the start (as under nohup), so only the failing writes to the terminal can end it.
  for (const bool hangup_ignored : {false, true}) {
    const std::string trial = hangup_ignored ? "SIGHUP ignored" : "SIGHUP delivered";
    e2e::TempDir drive;
    auto tmux = std::make_unique<TmuxSession>(drive.path());
    const std::string program = e2e::ShellQuote(ZELMAR_B_PATH);
    tmux->Run(hangup_ignored ? "sh -c " + e2e::ShellQuote("trap '' HUP; exec " + program)
                             : program);
    ASSERT_TRUE(tmux->WaitForText("How many digits?")) << trial;
    tmux->Type(kLongRun);
    tmux->Keys({"Enter"});
    PaneScreen s;
    ASSERT_TRUE(tmux->WaitFor([](const PaneScreen& p) { return Progress(p, 1) == "spinner"; }, &s))
        << trial << "\n"
        << s.Dump();
    const int pid = tmux->ProgramPid();
    ASSERT_GT(pid, 0) << trial;
    const auto hung_up = std::chrono::steady_clock::now();
    tmux.reset();
    EXPECT_TRUE(GoneWithinASecondOf(pid, hung_up)) << trial;
    EXPECT_FALSE(std::filesystem::exists(drive.path() + "/pi.txt")) << trial;
  }
}

}  // namespace
}  // namespace zelmar
