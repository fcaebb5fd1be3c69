// Runs of the real programs in a real terminal: an interactive shell in tmux, into which the
// program's command is typed, so the terminal's modes after the run show as well.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/held_run.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell_command.h"
#include "tests/support/tmux_session.h"

namespace zelmar::e2e {
namespace {

constexpr const char* kDoneMark = "\u263B";
// The largest request; its result file is a FIFO read by the test, so that the run cannot end
// before the test lets it, however fast it computes.
constexpr const char* kLongRun = "131051";

class TerminalRunTest : public ::testing::Test {
 protected:
  std::string Program() const { return ShellQuote(ZELMAR_B_PATH); }

  /// Starts the program and waits for its prompt, the cursor after "? ".
  void StartAtPrompt(const std::string& command) {
    tmux.Run(command);
    PaneScreen s;
    ASSERT_TRUE(tmux.WaitFor(
        [](const PaneScreen& p) {
          return p.Row(1) == "How many digits?" && p.cursor_row == 1 && p.cursor_column == 18;
        },
        &s))
        << s.Dump();
  }

  /// Starts the largest run with its result file held by the test, and waits until its
  /// progress row shows.
  void StartLongRun() {
    file = std::make_unique<testing::HeldResultFile>(dir / "pi.txt");
    StartAtPrompt(Program());
    tmux.Type(kLongRun);
    tmux.Keys({"Enter"});
    PaneScreen s;
    ASSERT_TRUE(tmux.WaitFor([](const PaneScreen& p) { return !p.Row(2).empty(); }, &s))
        << s.Dump();
    pid = tmux.ProgramPid();
    ASSERT_GT(pid, 0);
  }

  /// Waits until `held()`, letting the held run write on whenever its file is full.
  bool Hold(const std::function<bool()>& held) { return testing::HoldUntil(*file, pid, held); }

  /// Whether the program waits for a key (a pause holds it), reached while the run writes on.
  bool HeldForAKey() {
    return Hold([this] { return testing::WaitsForAKey(pid); });
  }

  /// Whether the screen shows `text`, reached while the run writes on.
  bool HoldUntilShown(const std::string& text, PaneScreen* last) {
    return Hold([&] {
      *last = tmux.Capture();
      return last->FindRow(text) != 0;
    });
  }

  /// Presses a key until the program has ended (keys pressed during the closing prompt's short
  /// pause are thrown away), then clears the shell's line of any key that came too late.
  int PressKeyUntilExit(PaneScreen* last) {
    int status = -1;
    for (int attempt = 0; attempt < 20 && status < 0; ++attempt) {
      tmux.Type("x");
      status = tmux.WaitForExit(last, std::chrono::milliseconds(500));
    }
    tmux.Keys({"C-u"});
    return status;
  }

  /// Whether the processor time of `pid` stands still (or, with `still` false, moves on) from
  /// one look to the next, 300 ms apart, within a few seconds; a full result file is read
  /// meanwhile, so that a run that goes on can.
  bool ProcessorTimeStands(bool still) {
    const auto ticks = [this] {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string field;
      long sum = 0;
      for (int i = 1; i <= 15 && stat >> field; ++i) {
        if (i >= 14) sum += std::atol(field.c_str());  // user and system time
      }
      return sum;
    };
    long before = ticks();
    for (int look = 0; look < 20; ++look) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (!still && file->Full()) file->ReadSome();
      const long now = ticks();
      if ((now == before) == still) return true;
      before = now;
    }
    return false;
  }

  void ExpectTerminalGivenBack() {
    EXPECT_TRUE(tmux.ModesAsBefore()) << "the terminal's modes after the run";
    PaneScreen s;
    EXPECT_TRUE(tmux.ShellEchoesNormally(&s)) << s.Dump();
  }

  /// Every character of rows 1 to `last_row` is white on black, the done marks bright white.
  static void ExpectProgramColours(const PaneScreen& s, int last_row) {
    for (int row = 1; row <= last_row; ++row) {
      for (int column = 1; column <= TmuxSession::kColumns; ++column) {
        const PaneCell& cell = s.cell(row, column);
        if (cell.glyph == " ") continue;
        const int colour = cell.glyph == kDoneMark ? 15 : 7;
        EXPECT_EQ(CellColour(cell), colour) << "row " << row << " column " << column;
      }
    }
  }

  testing::ScratchFolder dir;
  TmuxSession tmux{dir.path()};
  std::unique_ptr<testing::HeldResultFile> file;
  int pid = 0;
};

TEST_F(TerminalRunTest, PromptEditingRetryDialogueAndTheResult) {
  StartAtPrompt(Program());
  PaneScreen s;
  tmux.Type("12");
  tmux.Keys({"BSpace"});
  tmux.Type("3");
  ASSERT_TRUE(
      tmux.WaitFor([](const PaneScreen& p) { return p.Row(1) == "How many digits? 13"; }, &s))
      << "Backspace takes back the 2\n"
      << s.Dump();
  tmux.Keys({"C-u"});
  ASSERT_TRUE(tmux.WaitFor(
      [](const PaneScreen& p) { return p.Row(1) == "How many digits?" && p.cursor_column == 18; },
      &s))
      << "Ctrl+U takes back the whole reply\n"
      << s.Dump();

  tmux.Type("12abc");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor(
      [](const PaneScreen& p) {
        return p.Row(1) == "How many digits? 12abc" && p.Row(2).empty() &&
               p.Row(3) == "Redo from start" && p.Row(4) == "How many digits?" &&
               p.cursor_row == 4 && p.cursor_column == 18;
      },
      &s))
      << s.Dump();

  tmux.Type("52");
  tmux.Keys({"Enter"});
  ASSERT_EQ(tmux.WaitForExit(&s), 0) << s.Dump();
  EXPECT_EQ(s.Row(2), std::string(kDoneMark) + kDoneMark + kDoneMark + kDoneMark) << s.Dump();
  EXPECT_EQ(s.Row(3).rfind("pi = 3+.", 0), 0u) << s.Dump();
  EXPECT_EQ(s.Row(4).rfind(" 141592653589 793238462643 383279502884 197169399375", 0), 0u)
      << s.Dump();
  const int last = s.FindRow("(Look in C:\\PI.TXT for full readout.)");
  ASSERT_NE(last, 0) << s.Dump();
  EXPECT_EQ(s.FindRow("EXIT"), last + 1) << "the shell goes on below the output\n" << s.Dump();
  ExpectProgramColours(s, last);
  EXPECT_EQ(testing::ReadFile(dir / "pi.txt").rfind("pi = 3+.\r\n", 0), 0u);
  ExpectTerminalGivenBack();
}

TEST_F(TerminalRunTest, BreakAtThePromptThenAnyKeyEndsTheProgram) {
  StartAtPrompt(Program());
  tmux.Type("12");
  PaneScreen s;
  ASSERT_TRUE(tmux.WaitForText("How many digits? 12", &s)) << s.Dump();
  tmux.Keys({"C-c"});
  ASSERT_TRUE(tmux.WaitFor(
      [](const PaneScreen& p) {
        return p.Row(1) == "How many digits? 12*Break*" &&
               p.Row(2) == "Hit any key to return to system";
      },
      &s))
      << s.Dump();
  EXPECT_NE(tmux.ProgramPid(), 0) << "the closing prompt waits for a key";

  EXPECT_EQ(PressKeyUntilExit(&s), 0) << s.Dump();
  EXPECT_EQ(s.FindRow("EXIT"), 3) << s.Dump();
  ExpectTerminalGivenBack();
}

TEST_F(TerminalRunTest, BreakWhileComputing) {
  StartLongRun();
  tmux.Keys({"C-c"});
  PaneScreen s;
  ASSERT_TRUE(HoldUntilShown("Hit any key to return to system", &s)) << s.Dump();
  const int row = s.FindRow("*Break*");
  EXPECT_TRUE(row != 0 && s.Row(row).ends_with("*Break*") &&
              s.Row(row + 1) == "Hit any key to return to system")
      << "the break stands at the cursor, the closing prompt below it\n"
      << s.Dump();
  file->Release();
  EXPECT_EQ(PressKeyUntilExit(&s), 0) << s.Dump();
  ExpectTerminalGivenBack();
}

TEST_F(TerminalRunTest, PauseHoldsTheRunUntilAnotherKey) {
  StartLongRun();
  tmux.Keys({"C-s"});
  ASSERT_TRUE(HeldForAKey());
  EXPECT_TRUE(ProcessorTimeStands(true)) << "the pause holds the run";
  tmux.Type("q");
  EXPECT_TRUE(ProcessorTimeStands(false)) << "another key ends the pause";

  tmux.Keys({"C-c"});
  PaneScreen s;
  ASSERT_TRUE(HoldUntilShown("*Break*", &s)) << s.Dump();
  EXPECT_EQ(s.FindRow("q"), 0) << s.Dump();
  file->Release();
  EXPECT_EQ(PressKeyUntilExit(&s), 0) << s.Dump();
  ExpectTerminalGivenBack();
}

TEST_F(TerminalRunTest, TerminateSignalEndsTheRunAtOnceWithoutClosingPrompt) {
  StartLongRun();
  // Held in a pause, so that the row below the program's last row is known.
  tmux.Keys({"C-s"});
  ASSERT_TRUE(HeldForAKey());
  const PaneScreen held = tmux.Capture();
  int last_row = TmuxSession::kRows;
  while (last_row > 1 && held.Row(last_row).empty()) --last_row;
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  file->Release();
  PaneScreen s;
  EXPECT_EQ(tmux.WaitForExit(&s), 128 + SIGTERM) << s.Dump();
  EXPECT_EQ(s.FindRow("Hit any key"), 0) << s.Dump();
  EXPECT_EQ(s.FindRow("EXIT"), std::min(last_row + 1, TmuxSession::kRows))
      << "below the program's last row\n"
      << held.Dump() << s.Dump();
  ExpectTerminalGivenBack();
}

TEST_F(TerminalRunTest, SuspendGivesTheTerminalBackAndResumeRedrawsTheScreen) {
  StartLongRun();
  // Held in a pause, so that the screen the program left is known.
  tmux.Keys({"C-s"});
  ASSERT_TRUE(HeldForAKey());
  const PaneScreen held = tmux.Capture();
  tmux.Keys({"C-z"});
  PaneScreen s;
  ASSERT_TRUE(HoldUntilShown("Stopped", &s)) << s.Dump();
  EXPECT_TRUE(tmux.ModesAsBefore()) << "the shell has its terminal while the program is stopped";
  EXPECT_TRUE(tmux.ShellEchoesNormally(&s)) << s.Dump();

  // The shell reports the stopped job at once; fg reports the status of its end.
  tmux.Run("fg");
  ASSERT_TRUE(tmux.WaitFor(
      [&held](const PaneScreen& p) {
        for (int row = 1; row <= TmuxSession::kRows; ++row) {
          if (p.Row(row) != held.Row(row)) return false;
        }
        return true;
      },
      &s))
      << "the screen as the program left it\n"
      << held.Dump() << s.Dump();
  ASSERT_TRUE(HeldForAKey()) << "back in the pause, with the terminal taken back";
  tmux.Type("q");  // ends the pause
  EXPECT_TRUE(ProcessorTimeStands(false)) << "the run goes on";
  tmux.Keys({"C-c"});
  ASSERT_TRUE(HoldUntilShown("*Break*", &s)) << "the keys reach it again\n" << s.Dump();
  file->Release();
  EXPECT_EQ(PressKeyUntilExit(&s), 0) << s.Dump();
  ExpectTerminalGivenBack();
}

TEST_F(TerminalRunTest, CrashGivesTheTerminalBack) {
  StartAtPrompt(Program());
  ASSERT_EQ(kill(tmux.ProgramPid(), SIGSEGV), 0);
  PaneScreen s;
  EXPECT_EQ(tmux.WaitForExit(&s), 128 + SIGSEGV) << s.Dump();
  ExpectTerminalGivenBack();
}

TEST_F(TerminalRunTest, EndOfInputAtThePromptDoesNotWaitForAKey) {
  tmux.Run(Program() + " < /dev/null");
  PaneScreen s;
  EXPECT_EQ(tmux.WaitForExit(&s), 1) << s.Dump();
  EXPECT_EQ(s.Row(1), "How many digits?") << s.Dump();
  EXPECT_EQ(s.Row(2).rfind("Input past end of file in module ZELMAR_B at address ", 0), 0u)
      << s.Dump();
  EXPECT_EQ(s.FindRow("Hit any key"), 0) << s.Dump();
  ExpectTerminalGivenBack();
}

TEST_F(TerminalRunTest, PrintEchoCopiesWhatTheConsoleShowsWhileItIsOn) {
  StartAtPrompt(Program());
  tmux.Keys({"C-p"});
  tmux.Type("12abc");
  tmux.Keys({"Enter"});
  PaneScreen s;
  ASSERT_TRUE(tmux.WaitFor([](const PaneScreen& p) { return p.Row(4) == "How many digits?"; }, &s))
      << s.Dump();
  tmux.Keys({"C-p"});
  tmux.Type("52");
  tmux.Keys({"Enter"});
  EXPECT_EQ(tmux.WaitForExit(&s), 0) << s.Dump();
  EXPECT_EQ(testing::ReadFile(dir / "prn.txt"),
            "12abc\r\n\r\nRedo from start\r\nHow many digits? ");
}

TEST_F(TerminalRunTest, NoFreeFileHandleIsTooManyFiles) {
  StartAtPrompt(Program());
#ifdef ZELMAR_SANITIZED_PROGRAMS
  GTEST_SKIP() << "the sanitizers' own checks need free file descriptors";
#endif
  const CommandResult limit =
      RunCommand({"prlimit", "--pid", std::to_string(tmux.ProgramPid()), "--nofile=3:3"});
  if (limit.status != 0) GTEST_SKIP() << "prlimit cannot lower the descriptor limit here";
  tmux.Type("52");
  tmux.Keys({"Enter"});
  PaneScreen s;
  ASSERT_TRUE(tmux.WaitForText("Hit any key to return to system", &s)) << s.Dump();
  EXPECT_NE(s.FindRow("Too many files in module ZELMAR_B at address "), 0) << s.Dump();
  EXPECT_EQ(PressKeyUntilExit(&s), 1) << s.Dump();
  EXPECT_FALSE(std::filesystem::exists(dir / "pi.txt"));
  ExpectTerminalGivenBack();
}

TEST_F(TerminalRunTest, WithoutAThreadForTheKeyboardTheReplyIsStillTypedAndEdited) {
  struct Case {
    const char* name;
    std::string command;
    bool as_nobody;
  };
  const std::string program = Program();
  // glibc gives a new thread a stack as large as the stack limit: 4 GB do not fit in 1 GB.
  const Case cases[] = {
      {"an address space too small for the thread's stack",
       "sh -c " + ShellQuote("ulimit -s 4000000 && ulimit -v 1000000 && exec " + program), false},
      {"one process for the user",
       "setpriv --reuid=65534 --regid=65534 --clear-groups "
       "prlimit --nproc=1 " +
           program,
       true},
  };
#ifdef ZELMAR_SANITIZED_PROGRAMS
  GTEST_SKIP() << "the sanitizers reserve more address space than that, and the leak check at "
                  "the end needs a thread of its own";
#endif
  for (const Case& c : cases) {
    if (c.as_nobody && (geteuid() != 0 || RunShell("setpriv --reuid=65534 --regid=65534 "
                                                   "--clear-groups test -x " +
                                                   program)
                                                  .status != 0)) {
      continue;  // only root can become the user that owns no process; it must reach the program
    }
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    std::filesystem::remove(dir / "pi.txt");
    StartAtPrompt(c.command);
    const int program_pid = tmux.ProgramPid();
    ASSERT_GT(program_pid, 0) << c.name;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(
                                "/proc/" + std::to_string(program_pid) + "/task"),
                            std::filesystem::directory_iterator()),
              1)
        << c.name << ": no keyboard thread";
    tmux.Type("5");
    tmux.Keys({"BSpace"});
    tmux.Type("52");
    tmux.Keys({"Enter"});
    PaneScreen s;
    ASSERT_EQ(tmux.WaitForExit(&s), 0) << c.name << "\n" << s.Dump();
    EXPECT_EQ(s.Row(1), "How many digits? 52") << c.name << "\n" << s.Dump();
    EXPECT_NE(s.FindRow("(Look in C:\\PI.TXT for full readout.)"), 0) << c.name << "\n" << s.Dump();
    EXPECT_EQ(testing::ReadFile(dir / "pi.txt").rfind("pi = 3+.\r\n", 0), 0u) << c.name;
    ExpectTerminalGivenBack();
    tmux.Run("clear");
    tmux.WaitForExit();
  }
}

/// How many read calls the process has made so far.
long ReadCalls(int pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string name; io >> name;) {
    long value = 0;
    io >> value;
    if (name == "syscr:") return value;
  }
  return -1;
}

TEST_F(TerminalRunTest, ALoneEscIsIgnoredAndMouseReportsAndStringsAreSwallowedWhole) {
  StartAtPrompt(Program());
  const int program_pid = tmux.ProgramPid();
  ASSERT_GT(program_pid, 0);
  // The Esc alone: once the program has read it, the next key comes far later than any byte of
  // a sequence would.
  const long reads_before = ReadCalls(program_pid);
  ASSERT_GE(reads_before, 0) << "no read count in /proc";
  tmux.Keys({"Escape"});
  PaneScreen s;
  ASSERT_TRUE(tmux.WaitFor([&](const PaneScreen&) {
    return ReadCalls(program_pid) > reads_before;
  })) << "the Esc was never read";
  ASSERT_TRUE(tmux.WaitForInputRead());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  tmux.Type("52");
  ASSERT_TRUE(
      tmux.WaitFor([](const PaneScreen& p) { return p.Row(1) == "How many digits? 52"; }, &s))
      << "the key after a lone Esc was eaten\n"
      << s.Dump();
  // A mouse report (ESC [ M and three bytes), a colour report (an OSC string ended by BEL) and
  // a DCS string, as a terminal sends them: none of their bytes reaches the reply.
  tmux.Keys({"-H", "1b", "5b", "4d", "20", "21", "21"});
  tmux.Type("\x1b]11;rgb:ffff/ffff/ffff\x07");
  tmux.Type("\x1bP1$r0m\x1b\\");
  tmux.Type("0");
  ASSERT_TRUE(
      tmux.WaitFor([](const PaneScreen& p) { return p.Row(1) == "How many digits? 520"; }, &s))
      << s.Dump();
  tmux.Keys({"Enter"});
  ASSERT_EQ(tmux.WaitForExit(&s), 0) << s.Dump();
  EXPECT_NE(s.FindRow("Pi to  520  digits..."), 0) << s.Dump();
  ExpectTerminalGivenBack();
}

TEST_F(TerminalRunTest, AStrayCharacterTypedGivesRedoFromStart) {
  StartAtPrompt(Program());
  tmux.Type("5\u00e92");
  tmux.Keys({"Enter"});
  PaneScreen s;
  ASSERT_TRUE(tmux.WaitFor(
      [](const PaneScreen& p) {
        return p.Row(1) == "How many digits? 5\uFFFD2" && p.Row(3) == "Redo from start" &&
               p.Row(4) == "How many digits?";
      },
      &s))
      << s.Dump();
  tmux.Type("52");
  tmux.Keys({"Enter"});
  ASSERT_EQ(tmux.WaitForExit(&s), 0) << s.Dump();
  ExpectTerminalGivenBack();
}

TEST_F(TerminalRunTest, DumbTerminalGetsThePlainTranscript) {
  tmux.Run("TERM=dumb " + Program());
  PaneScreen s;
  ASSERT_TRUE(tmux.WaitFor(
      [](const PaneScreen& p) { return p.FindRow("How many digits?") == p.cursor_row; }, &s))
      << "the prompt is shown while the program waits for the reply\n"
      << s.Dump();
  tmux.Type("5");
  tmux.Keys({"BSpace"});
  tmux.Type("52");
  tmux.Keys({"Enter"});
  EXPECT_EQ(tmux.WaitForExit(&s), 0) << s.Dump();
  const int prompt = s.FindRow("How many digits? 52");
  ASSERT_NE(prompt, 0) << s.Dump();
  EXPECT_EQ(s.Row(prompt + 1), std::string(kDoneMark) + kDoneMark + kDoneMark + kDoneMark)
      << s.Dump();
  EXPECT_EQ(s.Row(prompt + 2), "pi = 3+.") << s.Dump();
  ExpectTerminalGivenBack();
}

}  // namespace
}  // namespace zelmar::e2e
