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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/terminal_run_fixture.h"
#include "tests/support/pty_run.h"

namespace zelmar::testing {
namespace {

// Drives the program from a tmux shell and judges it by the captured pane: text rows, cursor,
// colours, the exit status the shell reports and the terminal's modes. A test brings the program
// to its prompt or into a long run, sends keys or a signal, and waits for a screen to appear
// before it goes on, as keys and drawing are not in step. The long runs are held by a file, which
// has to be released before the program's end is awaited, and followed through a seam, whose mark
// is taken before the action it is to cover. The tests close by checking that the shell has its
// terminal back.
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
  // The row is compared without the space after the question mark, so the cursor tells that the
  // question is whole: "How many digits? " has 17 characters, which leaves the cursor in column
  // 18.
  ASSERT_TRUE(tmux.WaitFor(
      [](const PaneScreen& p) { return p.Row(1) == "How many digits?" && p.cursor_column == 18; },
      &s))
      << "Ctrl+U takes back the whole reply\n"
      << s.Dump();

  tmux.Type("12abc");
  tmux.Keys({"Enter"});
  // The rows and the cursor are tested in one predicate, because a capture can fall between two
  // writes and show only part of the retry.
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
  // The marks stand in row 2 and the result in row 3, the rows the retry had filled with an empty
  // line and "Redo from start". An accepted reply thus does not continue below the second question
  // in row 4.
  EXPECT_EQ(s.Row(2), std::string(kDoneMark) + kDoneMark + kDoneMark + kDoneMark) << s.Dump();
  // rfind with position 0 can match only at the start, so this is a prefix test; what follows in
  // the row is left open.
  EXPECT_EQ(s.Row(3).rfind("pi = 3+.", 0), 0u) << s.Dump();
  EXPECT_EQ(s.Row(4).rfind(" 141592653589 793238462643 383279502884 197169399375", 0), 0u)
      << s.Dump();
  // Rows count from 1 and FindRow gives 0 when nothing matches, so 0 has to be ruled out before
  // the row is used as a base for the next one.
  const int last = s.FindRow("(Look in C:\\PI.TXT for full readout.)");
  ASSERT_NE(last, 0) << s.Dump();
  EXPECT_EQ(s.FindRow("EXIT"), last + 1) << "the shell goes on below the output\n" << s.Dump();
  ExpectProgramColours(s, last);
  EXPECT_EQ(testing::ReadFile(dir / "pi.txt").rfind("pi = 3+.\r\n", 0), 0u);
  ExpectTerminalGivenBack();
}

// Checks the colours twice for each setting: first in the raw bytes the program writes to a
// pseudo-terminal, then in the cells tmux makes of them.
TEST_F(TerminalRunTest, TheTerminalsOwnColoursWithAndWithoutNoColor) {
  for (const std::string setting : {"", "NO_COLOR=1"}) {
    SCOPED_TRACE(setting);
    // What the program writes: bold for the done marks, no colour of its own.
    std::vector<std::string> environment = {"TERM=xterm"};
    if (!setting.empty()) environment.push_back(setting);
    testing::PtyRun run(ZELMAR_B_PATH, dir.path(), environment);
    ASSERT_TRUE(run.ReadUntil("How many digits? ")) << run.output();
    run.Type("52\r");
    ASSERT_EQ(run.Finish(), 0) << run.output();
    const std::string& bytes = run.output();
    // Visits the control sequences one by one. The search resumes one byte after the last ESC,
    // which cannot find the same sequence again.
    for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
         at = bytes.find("\x1b[", at + 1)) {
      std::size_t end = at + 2;  // the final byte of the sequence: 0x40 to 0x7E
      while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
      ASSERT_LT(end, bytes.size());
      // Only sequences ending in 'm' set colours or attributes; cursor movements and the like are
      // passed over.
      if (bytes[end] != 'm') continue;
      // For ESC [ 0 ; 1 m found at 0, end is 5 and the parameters are the 3 bytes from 2 on,
      // "0;1". A colour such as "31" would fail the check below.
      const std::string parameters = bytes.substr(at + 2, end - at - 2);
      EXPECT_TRUE(parameters == "0" || parameters == "0;1") << "SGR " << parameters;
    }

    // An assignment in front of a command holds for that command alone, so the shell's own
    // environment stays as it was for the next pass.
    StartAtPrompt(setting.empty() ? Program() : setting + " " + Program());
    tmux.Type("52");
    tmux.Keys({"Enter"});
    PaneScreen s;
    ASSERT_EQ(tmux.WaitForExit(&s), 0) << s.Dump();
    EXPECT_EQ(s.Row(2), std::string(kDoneMark) + kDoneMark + kDoneMark + kDoneMark) << s.Dump();
    ExpectProgramColours(s, s.FindRow("(Look in C:\\PI.TXT for full readout.)"));
    // The next pass again expects its question in row 1 and the marks in row 2, so this pass's
    // output has to be gone, and the clearing finished, before the program is started again.
    tmux.Run("clear");
    ASSERT_EQ(tmux.WaitForExit(), 0);
  }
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

  // The status is 0 and not 130, which a shell would report for a death by SIGINT (128 + 2): the
  // program takes Ctrl+C as a break and ends by itself after the key.
  EXPECT_EQ(PressKeyUntilExit(&s), 0) << s.Dump();
  EXPECT_EQ(s.FindRow("EXIT"), 3) << s.Dump();
  ExpectTerminalGivenBack();
}

TEST_F(TerminalRunTest, BreakWhileComputing) {
  StartLongRun();
  PaneScreen s;
  ASSERT_TRUE(testing::BreakTheHeldRun(tmux, &s)) << s.Dump();
  const int row = s.FindRow("*Break*");
  // Where the break lands depends on how far the output had come, so its row is looked up and only
  // the end of that row compared. The test against 0 comes first, so that a missing break fails
  // without looking at neighbouring rows.
  EXPECT_TRUE(row != 0 && s.Row(row).ends_with("*Break*") &&
              s.Row(row + 1) == "Hit any key to return to system")
      << "the break stands at the cursor, the closing prompt below it\n"
      << s.Dump();
  // The file is let go only after the break has been seen, so the break is proved to reach a run
  // that is still held and not one that has already finished.
  file->Release();
  EXPECT_EQ(PressKeyUntilExit(&s), 0) << s.Dump();
  ExpectTerminalGivenBack();
}

TEST_F(TerminalRunTest, PauseHoldsTheRunUntilAnotherKey) {
  StartLongRun();
  ASSERT_TRUE(Pause()) << "the pause holds the run: it waits for a key; it told " << seam.Events();
  EXPECT_TRUE(GoesOnAfter("q")) << "another key ends the pause; the run told " << seam.Events();

  PaneScreen s;
  ASSERT_TRUE(testing::BreakTheHeldRun(tmux, &s)) << s.Dump();
  EXPECT_NE(s.FindRow("*Break*"), 0) << s.Dump();
  // The key that ended the pause must be used up by it and not show on the screen as typed text.
  EXPECT_EQ(s.FindRow("q"), 0) << s.Dump();
  file->Release();
  EXPECT_EQ(PressKeyUntilExit(&s), 0) << s.Dump();
  ExpectTerminalGivenBack();
}

TEST_F(TerminalRunTest, TerminateSignalEndsTheRunAtOnceWithoutClosingPrompt) {
  StartLongRun();
  // Held in a pause, so that the row below the program's last row is known.
  ASSERT_TRUE(Pause());
  const PaneScreen held = tmux.Capture();
  // Goes up from the bottom past the empty rows. If rows 1 to 9 hold text and the rest are empty,
  // last_row ends at 9; on an empty screen it stops at 1.
  int last_row = TmuxSession::kRows;
  while (last_row > 1 && held.Row(last_row).empty()) --last_row;
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  file->Release();
  PaneScreen s;
  // A shell reports a death by signal as 128 plus the signal's number, here 128 + 15 = 143.
  EXPECT_EQ(tmux.WaitForExit(&s), 128 + SIGTERM) << s.Dump();
  EXPECT_EQ(s.FindRow("Hit any key"), 0) << s.Dump();
  // The shell's report follows the program's last row, which has scrolled up if it was near the
  // bottom.
  const int exit_row = s.FindRow("EXIT");
  // Both 0, for no report found, and 1, for a report with no row above it, would make the
  // comparison below meaningless.
  ASSERT_GT(exit_row, 1) << s.Dump();
  EXPECT_EQ(s.Row(exit_row - 1), held.Row(last_row)) << "below the program's last row\n"
                                                     << held.Dump() << s.Dump();
  ExpectTerminalGivenBack();
}

// The paused screen serves as the yardstick: it is captured before Ctrl+Z, and the screen after fg
// must equal it.
TEST_P(ShellJobControlTest, SuspendGivesTheTerminalBackAndResumeRedrawsTheScreen) {
  StartLongRun();
  // Held in a pause, so that the screen the program left is known.
  ASSERT_TRUE(Pause());
  const PaneScreen held = tmux.Capture();
  tmux.Keys({"C-z"});
  PaneScreen s;
  ASSERT_TRUE(HoldUntilShown("Stopped", &s)) << s.Dump();
  EXPECT_TRUE(tmux.ModesAsBefore()) << "the shell has its terminal while the program is stopped";
  EXPECT_TRUE(tmux.ShellEchoesNormally(&s)) << s.Dump();

  // The shell reports the stopped job at once; fg reports the status of its end.
  const std::size_t resumed_at = seam.Mark();
  // The mark was taken before fg is typed, so the wait for a key further down cannot be met by the
  // pause recorded before the stop.
  tmux.Run("fg");
  ASSERT_TRUE(tmux.WaitFor(
      [&held](const PaneScreen& p) {
        // Comparing all rows also proves that the shell's lines, the "Stopped" report and the
        // typed fg, have been drawn over.
        for (int row = 1; row <= TmuxSession::kRows; ++row) {
          if (p.Row(row) != held.Row(row)) return false;
        }
        return true;
      },
      &s))
      << "the screen as the program left it\n"
      << held.Dump() << s.Dump();
  ASSERT_TRUE(HeldForAKey(resumed_at)) << "back in the pause, with the terminal taken back";
  EXPECT_TRUE(GoesOnAfter("q")) << "the run goes on; it told " << seam.Events();
  ASSERT_TRUE(testing::BreakTheHeldRun(tmux, &s)) << "the keys reach it again\n" << s.Dump();
  EXPECT_NE(s.FindRow("*Break*"), 0) << s.Dump();
  file->Release();
  EXPECT_EQ(PressKeyUntilExit(&s), 0) << s.Dump();
  ExpectTerminalGivenBack();
}

TEST_P(ShellJobControlTest, ResumedInTheBackgroundComputesOnAndEndsWithoutStopping) {
  // In the background nothing is drawn, whether or not the terminal stops a background job that
  // writes ("tostop").
  for (const bool tostop : {false, true}) {
    SCOPED_TRACE(tostop ? "tostop" : "background output let through");
    if (tostop) {
      // With tostop set, the terminal sends SIGTTOU to a background job that writes to it, which
      // stops the job by default.
      tmux.Run("stty tostop");
      ASSERT_EQ(tmux.WaitForExit(), 0);
    }
    StartLongRun();
    tmux.Keys({"C-z"});
    PaneScreen s;
    ASSERT_TRUE(tmux.WaitForText("Stopped", &s)) << s.Dump();
    tmux.Type("bg");
    tmux.Keys({"Enter"});
    // Released only after bg, so that the computation finishes in the background; released
    // earlier, the run could have ended before Ctrl+Z reached it.
    file->Release();
    // A job stopped on the terminal would never end, and `wait` would not report 0.
    tmux.Run("wait %1");
    EXPECT_EQ(tmux.WaitForExit(&s), 0) << "the job's exit status\n" << s.Dump();
    EXPECT_TRUE(file->Finish().ends_with(" days\r\n")) << "pi.txt is complete";
    // The shell owns the screen in the background: its lines stay, and the run's end is not drawn.
    EXPECT_EQ(s.FindRow("(Look in C:\\PI.TXT for full readout.)"), 0)
        << "nothing drawn in the background\n"
        << s.Dump();
    EXPECT_NE(s.FindRow("Stopped"), 0) << s.Dump();
    if (tostop) {
      // The setting belongs to the terminal and outlives the stty command, so it is undone before
      // the check that the terminal is as it was.
      tmux.Run("stty -tostop");
      ASSERT_EQ(tmux.WaitForExit(), 0);
    }
    ExpectTerminalGivenBack();
  }
}

// Breaks the run first, since the closing prompt gives a screen that no longer changes and a
// program that waits for a key. That state is then carried through stop, bg and fg.
TEST_P(ShellJobControlTest, BroughtBackFromTheBackgroundTakesTheKeyboardAndRedraws) {
  StartLongRun();
  PaneScreen model;
  const std::size_t break_at = seam.Mark();
  ASSERT_TRUE(testing::BreakTheHeldRun(tmux, &model)) << model.Dump();
  ASSERT_TRUE(HeldForAKey(break_at));
  // Captured again once the program waits for its key, as the screen BreakTheHeldRun returned may
  // be older than the last drawing.
  model = tmux.Capture();
  file->Release();
  const auto shows_model = [&model](const PaneScreen& p) { return p.Dump() == model.Dump(); };

  tmux.Keys({"C-z"});
  PaneScreen s;
  ASSERT_TRUE(tmux.WaitForText("Stopped", &s)) << s.Dump();
  const std::size_t continued_at = seam.Mark();
  tmux.Type("bg");
  tmux.Keys({"Enter"});
  // In the background it waits for the keyboard without taking it, and draws nothing: the shell's
  // lines stay.
  ASSERT_TRUE(HeldForAKey(continued_at));
  s = tmux.Capture();
  EXPECT_NE(s.FindRow("Stopped"), 0) << "nothing drawn in the background\n" << s.Dump();
  EXPECT_NE(s.Dump(), model.Dump()) << s.Dump();

  // A new mark is needed here: the wait for the keyboard in the background was recorded after
  // continued_at and would satisfy a check from there at once.
  const std::size_t foreground_at = seam.Mark();
  tmux.Run("fg");
  // True once the program's process group is the one the terminal has in the foreground, which is
  // what fg brings about.
  const auto in_foreground = [this] {
    // Fields 5 and 8 of the process's stat: its process group, the terminal's foreground group.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The second field is the program's name in parentheses, and the name may itself hold spaces
    // or parentheses, so the last ')' is the one that ends it.
    const std::size_t name_end = line.rfind(')');
    if (name_end == std::string::npos) return false;  // gone
    // Reading starts two characters on, at field 3, so field[i] holds field i + 3 of the line:
    // field[2] is field 5 and field[5] is field 8.
    std::stringstream fields(line.substr(name_end + 2));
    std::string field[6];
    for (std::string& f : field) fields >> f;
    return field[2] == field[5];
  };
  ASSERT_TRUE(Hold(in_foreground)) << tmux.Capture().Dump();
  ASSERT_TRUE(tmux.WaitFor(shows_model, &s)) << "redrawn in the foreground\n"
                                             << model.Dump() << s.Dump();
  ASSERT_TRUE(HeldForAKey(foreground_at));
  EXPECT_EQ(PressKeyUntilExit(&s), 0) << "a key ends the closing prompt\n" << s.Dump();
  ExpectTerminalGivenBack();
}

std::string ShellTrialName(const ::testing::TestParamInfo<Shell>& info) {
  return ShellName(info.param);
}

// Runs the three job control tests under both shells, six trials in all; the name function keeps
// the trials of one test apart.
INSTANTIATE_TEST_SUITE_P(Shells, ShellJobControlTest, ::testing::Values(Shell::kDash, Shell::kBash),
                         ShellTrialName);

TEST_F(TerminalRunTest, CrashGivesTheTerminalBack) {
  StartAtPrompt(Program());
  ASSERT_EQ(kill(tmux.ProgramPid(), SIGSEGV), 0);
  PaneScreen s;
  // 128 + 11 = 139: the shell still sees a death by SIGSEGV, so giving the terminal back must not
  // turn the crash into an ordinary exit.
  EXPECT_EQ(tmux.WaitForExit(&s), 128 + SIGSEGV) << s.Dump();
  ExpectTerminalGivenBack();
}

TEST_F(TerminalRunTest, EndOfInputAtThePromptDoesNotWaitForAKey) {
  tmux.Run(Program() + " < /dev/null");
  PaneScreen s;
  // No key is sent in this test, so a program that waited for one would never give the status
  // awaited here.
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
  // The echo may be switched off only after the second question is on the screen; sooner, part of
  // it could be missing from the copy.
  ASSERT_TRUE(tmux.WaitFor([](const PaneScreen& p) { return p.Row(4) == "How many digits?"; }, &s))
      << s.Dump();
  tmux.Keys({"C-p"});
  tmux.Type("52");
  tmux.Keys({"Enter"});
  EXPECT_EQ(tmux.WaitForExit(&s), 0) << s.Dump();
  // The first question is absent because it was shown before Ctrl+P. The copy then holds the reply
  // with its line end, the empty row, the message and the second question with its space, and
  // stops before "52", typed after the second Ctrl+P.
  EXPECT_EQ(testing::ReadFile(dir / "prn.txt"),
            "12abc\r\n\r\nRedo from start\r\nHow many digits? ");
}

TEST_F(TerminalRunTest, NoFreeFileHandleIsTooManyFiles) {
  StartAtPrompt(Program());
#ifdef ZELMAR_SANITIZED_PROGRAMS
  GTEST_SKIP() << "the sanitizers' own checks need free file descriptors";
#endif
  // A limit of 3 allows only descriptors 0 to 2, the standard streams, so the next file opened is
  // refused. It is set on the running program because starting up needs descriptors of its own;
  // those already open stay usable.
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
    // Whether the command gives up root for an unprivileged user, which only works if the test
    // itself runs as root.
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
    // The unprivileged user must be able to create pi.txt in the folder. The file of an earlier
    // case goes too, as it may belong to another user and would let the check below pass on old
    // contents.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    std::filesystem::remove(dir / "pi.txt");
    StartAtPrompt(c.command);
    const int program_pid = tmux.ProgramPid();
    ASSERT_GT(program_pid, 0) << c.name;
    // /proc lists one entry under task for each thread, so a count of 1 means the main thread
    // alone. This proves that the limit took effect; without it the rest could pass with a
    // keyboard thread running.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(
                                "/proc/" + std::to_string(program_pid) + "/task"),
                            std::filesystem::directory_iterator()),
              1)
        << c.name << ": no keyboard thread";
    // Without working editing the row would not read 52: if Backspace were ignored, the digits
    // would add up to 552.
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

TEST_F(TerminalRunTest, MouseReportsAndStringsAreSwallowedWhole) {
  // (A lone Esc, which only the time to the next key tells from the start of a sequence, is
  // decided by the key router on the clock the test moves: KeyRouterTest.)
  StartAtPrompt(Program());
  PaneScreen s;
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
  // The digit typed after the sequences shows that swallowing stops where they end: 52 becomes
  // 520. If the last string were taken as still open, the 0 would be lost as well.
  tmux.Type("0");
  ASSERT_TRUE(
      tmux.WaitFor([](const PaneScreen& p) { return p.Row(1) == "How many digits? 520"; }, &s))
      << s.Dump();
  tmux.Keys({"Enter"});
  ASSERT_EQ(tmux.WaitForExit(&s), 0) << s.Dump();
  // The program's own report confirms that the number it read is the one shown at the prompt.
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
        // The character is two bytes in UTF-8 but shows as a single replacement mark, and the
        // whole reply is refused instead of being read as 5 or 52.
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

TEST_F(TerminalRunTest, OutputPipedTheDialogueIsShownThroughStandardError) {
  // The transcript of the same replies read from a pipe, as a run without a keyboard writes it.
  const CommandResult reference =
      RunShell("cd " + ShellQuote(dir.path()) + " && printf '12abc\\n52\\n' | " + Program());
  ASSERT_EQ(reference.status, 0);

  tmux.Run(Program() + " | cat > out.txt");
  PaneScreen s;
  ASSERT_TRUE(tmux.WaitFor(
      [](const PaneScreen& p) {
        const int row = p.FindRow("How many digits?");
        return row != 0 && p.Row(row) == "How many digits?" && p.cursor_row == row &&
               p.cursor_column == 18;
      },
      &s))
      << "the question, the cursor after it\n"
      << s.Dump();
  // The question's row is not assumed to be the first; the rows expected from here on are counted
  // from it.
  const int prompt = s.cursor_row;
  tmux.Type("12abd");
  tmux.Keys({"BSpace"});
  tmux.Type("c");
  ASSERT_TRUE(tmux.WaitFor(
      [prompt](const PaneScreen& p) {
        // The 17 characters of the question and 5 of the reply put the cursor in column 23.
        return p.Row(prompt) == "How many digits? 12abc" && p.cursor_column == 23;
      },
      &s))
      << "the reply as it is typed\n"
      << s.Dump();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor(
      [prompt](const PaneScreen& p) {
        return p.Row(prompt + 1).empty() && p.Row(prompt + 2) == "Redo from start" &&
               p.Row(prompt + 3) == "How many digits?" && p.cursor_row == prompt + 3;
      },
      &s))
      << "the retry dialogue\n"
      << s.Dump();
  tmux.Type("52");
  tmux.Keys({"Enter"});
  ASSERT_EQ(tmux.WaitForExit(&s), 0) << s.Dump();
  EXPECT_EQ(s.Row(prompt + 3), "How many digits? 52") << s.Dump();
  // The shell's report directly below the last question proves that the digits and the timings
  // went into the pipe and not to the screen.
  EXPECT_EQ(s.FindRow("EXIT"), prompt + 4) << "nothing but the dialogue\n" << s.Dump();

  // Makes two runs comparable: a line such as "... computed in: 2 seconds" becomes "... computed
  // in: #", other lines are copied as they are. The timing lines are replaced, not dropped, so
  // their number and place still count. A last line without a line end is taken up to the end of
  // the text.
  const auto without_times = [](const std::string& transcript) {
    std::string kept;
    std::size_t at = 0;
    while (at < transcript.size()) {
      std::size_t end = transcript.find('\n', at);
      end = end == std::string::npos ? transcript.size() : end + 1;
      const std::string line = transcript.substr(at, end - at);
      kept += line.rfind("... computed in:", 0) == 0 ? "... computed in: #\n" : line;
      at = end;
    }
    return kept;
  };
  const std::string piped = testing::ReadFile(dir / "out.txt");
  EXPECT_EQ(without_times(piped), without_times(reference.output));
  EXPECT_EQ(piped.rfind("How many digits? 12abc\n\nRedo from start\nHow many digits? 52\n", 0), 0u)
      << piped;
  ExpectTerminalGivenBack();
}

TEST_F(TerminalRunTest, DumbTerminalGetsThePlainTranscript) {
  tmux.Run("TERM=dumb " + Program());
  PaneScreen s;
  // Before the question appears FindRow gives 0, which no cursor row equals as rows count from 1,
  // so the wait cannot end too early.
  ASSERT_TRUE(tmux.WaitFor(
      [](const PaneScreen& p) { return p.FindRow("How many digits?") == p.cursor_row; }, &s))
      << "the prompt is shown while the program waits for the reply\n"
      << s.Dump();
  tmux.Type("5");
  tmux.Keys({"BSpace"});
  tmux.Type("52");
  tmux.Keys({"Enter"});
  EXPECT_EQ(tmux.WaitForExit(&s), 0) << s.Dump();
  // Here the output follows on from the shell's lines, so the marks and the result are looked for
  // relative to the question.
  const int prompt = s.FindRow("How many digits? 52");
  ASSERT_NE(prompt, 0) << s.Dump();
  EXPECT_EQ(s.Row(prompt + 1), std::string(kDoneMark) + kDoneMark + kDoneMark + kDoneMark)
      << s.Dump();
  EXPECT_EQ(s.Row(prompt + 2), "pi = 3+.") << s.Dump();
  ExpectTerminalGivenBack();
}

}  // namespace
}  // namespace zelmar::testing
