// The program at the head of a pipeline typed into a shell in tmux, its reply on the command
// line: the pager, `head` and `tee` after it. The program leaves the terminal alone then (another
// program of the pipeline may own it): it changes no mode and reads no key, so the pager reads its
// keys and sets its own modes undisturbed. Each pipeline ends with status 0, shows what it
// should, and leaves `stty -g` as it was before.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "tests/support/hang_guard.h"
#include "tests/support/held_run.h"
#include "tests/support/long_run.h"
#include "tests/support/programs_under_test.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell_command.h"
#include "tests/support/tmux_session.h"
#include "tests/support/wait_seam.h"

namespace zelmar::testing {
namespace {

constexpr const char* kLastRow = "(Look in C:\\PI.TXT for full readout.)";
constexpr const char* kPagedRun = "5000";

class Pipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    tmux.Run("stty -g > modes-before; tty > terminal-name");
    ASSERT_EQ(tmux.WaitForExit(), 0);
    terminal_ = drive.Read("terminal-name").value_or("");
    while (!terminal_.empty() && terminal_.back() == '\n') terminal_.pop_back();
    ASSERT_FALSE(terminal_.empty());
  }

  /// The pane's terminal's modes as `stty -g` gives them, read from outside.
  std::string ModesNow() const {
    return testing::RunCommand({"stty", "-F", terminal_, "-g"}).output;
  }

  /// After the pipeline: the terminal's modes as before it, and the shell echoes as usual.
  void ExpectTerminalAsBefore() {
    tmux.Run("stty -g > modes-after");
    PaneScreen s;
    ASSERT_EQ(tmux.WaitForExit(&s), 0) << s.Dump();
    EXPECT_EQ(drive.Read("modes-after"), drive.Read("modes-before"))
        << "the modes the last program of the pipeline left";
    EXPECT_TRUE(tmux.ShellEchoesNormally(&s)) << s.Dump();
  }

  static std::string Program() { return ShellQuote(ZELMAR_B_PATH); }

  /// Runs the program with `arguments` at the head of `rest` (" | ..."), its process id written
  /// down, and holds it at its result file (a FIFO the test reads); the process id.
  int StartHeldAtTheResultFile(const std::string& arguments, const std::string& rest) {
    tmux.Run(testing::WaitSeam::Environment() +
             " sh -c 'echo $$ > program-pid; exec \"$0\" \"$@\"' " + Program() + " " + arguments +
             " " + std::to_string(testing::WaitSeam::kDescriptor) + ">" + ShellQuote(seam.path()) +
             rest);
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    std::string pid_text;
    while ((pid_text = drive.Read("program-pid").value_or("")).empty() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (pid_text.empty()) return 0;
    const int pid = std::stoi(pid_text);
    return testing::HoldUntil(file, seam, pid, [&] { return file.Full(seam); }) ? pid : 0;
  }

  testing::ScratchFolder drive;
  testing::WaitSeam seam{drive.path()};
  testing::HeldResultFile file{drive / "pi.txt"};
  TmuxSession tmux{drive.path(), {"LESS=-X", "LESSHISTFILE=-"}};
  std::string terminal_;
};

TEST_F(Pipeline, APagerReadsItsKeysAndShowsTheTranscript) {
  file.Release();
  tmux.Run(Program() + " 1000 | less");
  PaneScreen s;
  // less shows the transcript's first page and waits for a key at its prompt.
  ASSERT_TRUE(tmux.WaitFor(
      [](const PaneScreen& p) {
        return p.FindRow("How many digits? 1000") != 0 && p.Row(p.cursor_row).starts_with(":");
      },
      &s))
      << "the pager shows the first page\n"
      << s.Dump();
  tmux.Keys({"G"});  // to the end
  ASSERT_TRUE(tmux.WaitFor(
      [](const PaneScreen& p) {
        return p.FindRow(kLastRow) != 0 && p.FindRow("Pi to  1000  digits...") != 0;
      },
      &s))
      << "the pager took the key and shows the end\n"
      << s.Dump();
  tmux.Keys({"q"});
  EXPECT_EQ(tmux.WaitForExit(&s), 0) << "the pager's exit status\n" << s.Dump();
  ExpectTerminalAsBefore();
  EXPECT_TRUE(file.Finish().ends_with(" days\r\n")) << "pi.txt is complete";
}

TEST_F(Pipeline, CtrlCUnderThePagerBreaksTheRunWhichWaitsForNoKey) {
  // The pager shows the transcript, the run held at its result file behind it; Ctrl+C reaches the
  // run as SIGINT (the pager takes it as its own key and stays): the run breaks and ends at once,
  // with no closing prompt, and the pager shows the break.
  // A run whose transcript fits the pipe, which the pager reads only a page of.
  const int pid = StartHeldAtTheResultFile(kPagedRun, " | less");
  ASSERT_GT(pid, 0);
  tmux.Keys({"C-c"});
  // The break ends the held write, and the run ends with nothing more taken from its file.
  EXPECT_TRUE(testing::GoneBy(pid, std::chrono::steady_clock::now() + TmuxSession::kTimeout))
      << "the run ends on the break";
  file.Release();
  PaneScreen s;
  tmux.Keys({"G"});  // to the end, once the run has ended
  ASSERT_TRUE(tmux.WaitFor(
      [](const PaneScreen& p) {
        return p.FindRow("*Break*") != 0 && p.Row(p.cursor_row) == "(END)";
      },
      &s))
      << "the pager shows the break\n"
      << s.Dump();
  EXPECT_EQ(s.FindRow("Hit any key"), 0) << s.Dump();
  tmux.Keys({"q"});
  EXPECT_EQ(tmux.WaitForExit(&s), 0) << "the pager's exit status\n" << s.Dump();
  ExpectTerminalAsBefore();
  const std::string written = file.Finish();
  EXPECT_FALSE(written.ends_with(" days\r\n")) << "a break leaves no complete file";
  EXPECT_TRUE(
      testing::IsResultFilePrefix(written, testing::CompleteResultFile(ZELMAR_B_PATH, kPagedRun)));
}

TEST_F(Pipeline, HeadAndTeeTakeTheTranscript) {
  file.Release();
  struct Case {
    std::string consumer;
    std::string reply;
    std::string last_row;  // the last row of the pipeline's output on the screen
  };
  const Case cases[] = {
      {"head", testing::kLongRun, ""},
      {"tee log", "52", kLastRow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.consumer);
    tmux.Run("clear; " + Program() + " " + c.reply + " | " + c.consumer);
    PaneScreen s;
    EXPECT_EQ(tmux.WaitForExit(&s), 0) << s.Dump();
    EXPECT_EQ(s.Row(1), "How many digits? " + c.reply) << s.Dump();
    if (c.consumer == "head") {
      // Ten lines, then the exit report on the eleventh.
      EXPECT_NE(s.Row(10), "") << s.Dump();
      EXPECT_TRUE(s.Row(11).starts_with("EXIT")) << s.Dump();
    } else {
      EXPECT_NE(s.FindRow(c.last_row), 0) << s.Dump();
      const std::string log = drive.Read("log").value_or("");
      EXPECT_TRUE(log.starts_with("How many digits? 52\n") &&
                  log.ends_with(std::string(kLastRow) + "\n"))
          << log;
    }
    ExpectTerminalAsBefore();
  }
}

TEST_F(Pipeline, TheRunInAPipelineNeverChangesTheTerminalsModes) {
  // Held at its result file, the run is set up and still running, its terminal as the shell had
  // it: looked at from outside, not after the run.
  ASSERT_GT(StartHeldAtTheResultFile(testing::kLongRun, " | cat > transcript"), 0)
      << "held at the result file";
  const std::string before = drive.Read("modes-before").value_or("");
  EXPECT_EQ(ModesNow(), before) << "the run in the pipeline left the terminal's modes alone";
  file.Release();
  PaneScreen s;
  EXPECT_EQ(tmux.WaitForExit(&s), 0) << s.Dump();
  EXPECT_TRUE(file.Finish().ends_with(" days\r\n")) << "pi.txt is complete";
  EXPECT_TRUE(drive.Read("transcript").value_or("").ends_with(std::string(kLastRow) + "\n"));
  ExpectTerminalAsBefore();
}

TEST_F(Pipeline, ARunIntoAFileStillTakesTheKeyboard) {
  // Standard output a regular file is no pipeline: the run reads the keys as ever, so Ctrl+S and
  // Ctrl+C are its keys, and the terminal is in its key-reading modes while it runs.
  const int pid = StartHeldAtTheResultFile(testing::kLongRun, " > transcript");
  ASSERT_GT(pid, 0) << "held at the result file";
  const std::string modes = testing::RunCommand({"stty", "-F", terminal_, "-a"}).output;
  EXPECT_TRUE(modes.find("-icanon") != std::string::npos &&
              modes.find("-ixon") != std::string::npos)
      << modes;
  tmux.Keys({"C-c"});
  EXPECT_TRUE(testing::GoneBy(pid, std::chrono::steady_clock::now() + TmuxSession::kTimeout))
      << "the run ends on the break";
  file.Release();
  PaneScreen s;
  EXPECT_EQ(tmux.WaitForExit(&s), 0) << s.Dump();
  const std::string transcript = drive.Read("transcript").value_or("");
  EXPECT_NE(transcript.find("*Break*"), std::string::npos) << "the break in the transcript";
  ExpectTerminalAsBefore();
}

}  // namespace
}  // namespace zelmar::testing
