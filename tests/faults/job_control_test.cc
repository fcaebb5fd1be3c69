// Suspending and resuming the real program in a real terminal: zelmar_job_control, typed into
// an interactive shell in tmux, does what a job-control shell does on Ctrl+Z and `fg` at each
// stage of a run, and notes the terminal's modes while the program is stopped and after its end.
// After the resume the program takes the terminal back and finishes its run as if nothing had
// happened.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/shell_command.h"
#include "tests/e2e/tmux_session.h"
#include "tests/faults/long_run.h"

namespace zelmar {
namespace {

using e2e::PaneScreen;
using e2e::TmuxSession;

using testing::kLongRun;
constexpr const char* kDoneMark = "\u263B";

enum class Stage { kPrompt, kPhase1, kPhase3, kPause, kClosingPrompt };

std::string StageName(Stage stage) {
  switch (stage) {
    case Stage::kPrompt:
      return "Prompt";
    case Stage::kPhase1:
      return "Phase1";
    case Stage::kPhase3:
      return "Phase3";
    case Stage::kPause:
      return "Pause";
    case Stage::kClosingPrompt:
      return "ClosingPrompt";
  }
  return "";
}

std::string Name(const ::testing::TestParamInfo<Stage>& info) { return StageName(info.param); }

void PrintTo(Stage stage, std::ostream* out) { *out << StageName(stage); }

bool IsSpinnerGlyph(const std::string& glyph) {
  return glyph == "|" || glyph == "/" || glyph == "-" || glyph == "\\";
}

class SuspendAtStage : public ::testing::TestWithParam<Stage> {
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Report().size() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  int HelperPid() const { return std::stoi(Report().at(0).substr(7)); }

  bool WaitForScreen(const std::function<bool(const PaneScreen&)>& done, PaneScreen& s) {
    return tmux.WaitFor(done, &s);
  }

  e2e::TempDir drive;
  TmuxSession tmux{drive.path()};
};

TEST_P(SuspendAtStage, StopGivesTheTerminalBackAndContinueFinishesTheRun) {
  tmux.Run(e2e::ShellQuote(ZELMAR_JOB_CONTROL_PATH) + " " + e2e::ShellQuote(ReportPath()) + " " +
           e2e::ShellQuote(ZELMAR_B_PATH));
  PaneScreen s;
  ASSERT_TRUE(WaitForScreen([](const PaneScreen& p) { return p.Row(1) == "How many digits?"; }, s))
      << s.Dump();
  ASSERT_TRUE(WaitForReport(2));
  const int helper = HelperPid();

  const auto phase_running = [](int phase) {
    return [phase](const PaneScreen& p) {
      return IsSpinnerGlyph(p.cell(2, phase).glyph) &&
             (phase == 1 || p.cell(2, phase - 1).glyph == kDoneMark);
    };
  };
  const Stage stage = GetParam();
  if (stage != Stage::kPrompt) {
    tmux.Type(kLongRun);
    tmux.Keys({"Enter"});
    ASSERT_TRUE(WaitForScreen(phase_running(1), s)) << s.Dump();
  }
  if (stage == Stage::kPhase3) {
    ASSERT_TRUE(WaitForScreen(
        [&](const PaneScreen& p) {
          return phase_running(3)(p) || p.cell(2, 3).glyph == kDoneMark || p.FindRow("pi = 3+.");
        },
        s));
    ASSERT_TRUE(phase_running(3)(s)) << "phase 3 passed unseen\n" << s.Dump();
  }
  if (stage == Stage::kPause) tmux.Keys({"C-s"});
  if (stage == Stage::kClosingPrompt) {
    tmux.Keys({"C-c"});
    ASSERT_TRUE(tmux.WaitForText("Hit any key to return to system", &s)) << s.Dump();
  }

  // Ctrl+Z, as the shell would pass it on.
  ASSERT_EQ(kill(helper, SIGUSR1), 0);
  ASSERT_TRUE(WaitForReport(4)) << "the program stops";
  EXPECT_EQ(Report()[2], "stopped by signal " + std::to_string(SIGTSTP));
  EXPECT_EQ(Report()[3], "terminal as before") << "while the program is stopped";
  EXPECT_TRUE(tmux.ModesAsBefore()) << "while the program is stopped";
  if (stage == Stage::kPhase1 || stage == Stage::kPhase3) {
    const PaneScreen stopped = tmux.Capture();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(tmux.Capture().Dump(), stopped.Dump()) << "nothing moves while it is stopped";
  }

  // fg.
  ASSERT_EQ(kill(helper, SIGUSR1), 0);
  ASSERT_TRUE(WaitForReport(5));
  EXPECT_EQ(Report()[4], "continued");
  // Keys typed while the program has not yet taken the terminal back would be read by its modes
  // of before; a person types after the screen is back.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  switch (stage) {
    case Stage::kPrompt:
      tmux.Type("52");
      tmux.Keys({"Enter"});
      break;
    case Stage::kPause:
      tmux.Type("q");  // ends the pause
      break;
    case Stage::kClosingPrompt:
      tmux.Type("x");
      break;
    default:
      break;
  }
  const int status = tmux.WaitForExit(&s);
  EXPECT_EQ(status, 0) << "the helper saw every step as it should\n" << s.Dump();
  const std::vector<std::string> report = Report();
  ASSERT_EQ(report.size(), 7u) << s.Dump();
  EXPECT_EQ(report[5], "exit status 0");
  EXPECT_EQ(report[6], "terminal as before") << "after the end";
  EXPECT_TRUE(tmux.ModesAsBefore());
  EXPECT_TRUE(tmux.ShellEchoesNormally(&s)) << s.Dump();

  const std::string file = e2e::ReadFile(drive.path() + "/pi.txt");
  if (stage == Stage::kClosingPrompt) {
    EXPECT_TRUE(file.empty()) << "a break in phase 1 leaves no file";
  } else {
    const std::string digits = stage == Stage::kPrompt ? "52" : kLongRun;
    EXPECT_NE(s.FindRow("Pi to  " + digits + "  digits..."), 0)
        << "the run finished after the resume\n"
        << s.Dump();
    EXPECT_TRUE(file.ends_with(" days\r\n")) << "pi.txt is complete";
  }
}

INSTANTIATE_TEST_SUITE_P(Stages, SuspendAtStage,
                         ::testing::Values(Stage::kPrompt, Stage::kPhase1, Stage::kPhase3,
                                           Stage::kPause, Stage::kClosingPrompt),
                         Name);

}  // namespace
}  // namespace zelmar
