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

#include "tests/support/held_run.h"
#include "tests/support/long_run.h"
#include "tests/support/programs_under_test.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell_command.h"
#include "tests/support/tmux_session.h"

namespace zelmar {
namespace {

using e2e::PaneScreen;
using e2e::ShellQuote;
using e2e::TmuxSession;

constexpr const char* kLastRow = "(Look in C:\\PI.TXT for full readout.)";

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
  std::string ModesNow() const { return e2e::RunCommand({"stty", "-F", terminal_, "-g"}).output; }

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

  testing::ScratchFolder drive;
  TmuxSession tmux{drive.path(), {"LESS=-X", "LESSHISTFILE=-"}};
  std::string terminal_;
};

TEST_F(Pipeline, APagerReadsItsKeysAndShowsTheTranscript) {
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
  const std::string written = drive.Read("pi.txt").value_or("");
  EXPECT_TRUE(written.ends_with(" days\r\n")) << "pi.txt is complete";
}

TEST_F(Pipeline, HeadAndTeeTakeTheTranscript) {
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
  // Held at its result file (a FIFO the test reads), the run is set up and still running, its
  // terminal as the shell had it: looked at from outside, not after the run.
  testing::WaitSeam seam(drive.path());
  testing::HeldResultFile file(drive / "pi.txt");
  tmux.Run(testing::WaitSeam::Environment() +
           " sh -c 'echo $$ > program-pid; exec \"$0\" \"$@\"' " + Program() + " " +
           testing::kLongRun + " " + std::to_string(testing::WaitSeam::kDescriptor) + ">" +
           e2e::ShellQuote(seam.path()) + " | cat > transcript");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string pid_text;
  while ((pid_text = drive.Read("program-pid").value_or("")).empty() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(pid_text.empty()) << "the program has started";
  const int pid = std::stoi(pid_text);
  ASSERT_TRUE(testing::HoldUntil(file, seam, pid, [&] { return file.Full(seam); }))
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

}  // namespace
}  // namespace zelmar
