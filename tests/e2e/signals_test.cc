// Signals sent to the real program in a real terminal (an interactive shell in tmux), at every
// stage of a run at which the test can hold it (the stage matrix, stage_matrix.h), so that the
// signal meets the stage however fast the run is: the prompt, a pause (the pause key holds the run
// at its next break check), the result file (a FIFO whose reader is the test and does not read:
// the run waits in its write), the result file's open (a FIFO that nobody reads: the run waits for
// a reader) and the closing prompt after a break; and inside each phase, where the printer echo
// waits for room at a byte the test chose, both in a short run and in the two phases of a long one
// that compute on worker threads (the calling thread waits there while the workers sweep on). One
// signal of each way of ending is sent at every stage (the others meet the same handler, checked
// in-process); a wait for output must end on it by itself, since the test reads nothing more until
// the program is gone. Nothing holds a phase that is computing: a signal there is acted upon at
// the phase's next break check, as in a pause, and the break loops on the fakes try every check of
// every phase.
//
// Whatever the stage: the terminal's modes are those the shell had, the shell echoes as before,
// the process ends by itself after a terminating signal, what it wrote of pi.txt is a prefix of
// the complete file, and the exit status is the one the signal calls for.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>

#include "tests/e2e/stage_matrix.h"
#include "tests/support/child_process.h"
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

constexpr const char* kDoneMark = "\u263B";

/// In place of a signal: the break key, typed on the terminal.
constexpr int kBreakKey = 0;

/// A run held at a stage and ended there by a signal (or the break key).
struct Trial : testing::StageRow {
  int signal = SIGTERM;
};

/// The trial of `signal` at `stage`, and what its end must be: a break ends the run normally
/// (at the closing prompt it is a key like any other), every other signal with its own status and
/// no closing prompt; pi.txt is a prefix of the complete file, something of it when the run was
/// held in its writing, nothing when it was held in a phase.
Trial At(int signal, RunStage stage, int phase = 0, const char* reply = kLongRun) {
  Trial trial;
  trial.stage = stage;
  trial.phase = phase;
  trial.reply = reply;
  trial.signal = signal;
  const bool a_break = signal == SIGINT || signal == kBreakKey;
  trial.expected.status = a_break ? 0 : 128 + signal;
  if (!a_break && stage != RunStage::kClosingPrompt) {
    trial.expected.screen = ScreenAtTheEnd::kNoClosingPrompt;
  }
  trial.expected.file = stage == RunStage::kPhase        ? FileAtTheEnd::kNothing
                        : stage == RunStage::kResultFile ? FileAtTheEnd::kPrefixNotEmpty
                                                         : FileAtTheEnd::kPrefix;
  return trial;
}

/// "TERM", "RTMIN", "RTMIN_1", "RTMAX", "BreakKey".
std::string SignalName(int signal) {
  if (signal == kBreakKey) return "BreakKey";
  if (signal == SIGRTMIN) return "RTMIN";
  if (signal == SIGRTMAX) return "RTMAX";
  if (signal > SIGRTMIN && signal < SIGRTMAX) return "RTMIN_" + std::to_string(signal - SIGRTMIN);
  return sigabbrev_np(signal);
}

std::string TrialName(const Trial& trial) {
  return SignalName(trial.signal) + "_" + testing::StageRowName(trial);
}

void PrintTo(const Trial& trial, std::ostream* out) { *out << TrialName(trial); }

std::string Name(const ::testing::TestParamInfo<Trial>& info) { return TrialName(info.param); }

/// The text that the last full row of the digit block ends with for `reply` places: two blanks,
/// the colon and the running count.
std::string LastFullDigitRow(const char* reply) {
  const int groups = (std::stoi(reply) / 4 + 3) / 3;
  return "  : " + std::to_string(12 * 5 * (groups / 5));
}

/// The complete result file of an undisturbed run of the long request.
const std::string& CompleteFile() { return testing::CompleteResultFile(ZELMAR_B_PATH, kLongRun); }

bool IsSpinnerGlyph(const std::string& glyph) {
  return glyph == "|" || glyph == "/" || glyph == "-" || glyph == "\\";
}

/// What a progress cell shows: "" nothing, "spinner", "done".
std::string Progress(const PaneScreen& s, int phase) {
  const std::string& glyph = s.cell(2, phase).glyph;
  if (glyph == kDoneMark) return "done";
  return IsSpinnerGlyph(glyph) ? "spinner" : "";
}

/// How many threads process `pid` has now.
int ThreadCount(int pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  const auto listed = std::filesystem::directory_iterator(tasks, error);
  if (error) return 0;
  return static_cast<int>(std::distance(begin(listed), end(listed)));
}

// A run held inside a phase: a short one, whose phases compute on one thread, or the long request,
// whose phases 1 and 3 compute on worker threads when the machine has more than one core.
constexpr const char* kPhaseRun = "100";

class SignalAtStage : public testing::StageMatrix<Trial> {
 protected:
  int signal() const { return trial().signal; }
  bool Break() const { return signal() == SIGINT || signal() == kBreakKey; }

  /// Starts the program, holds it at the trial's stage and sends the signal.
  void SignalAtTheStage() {
    ASSERT_NO_FATAL_FAILURE(Launch(testing::ShellQuote(ZELMAR_B_PATH)));
    PaneScreen s;
    ASSERT_TRUE(tmux.WaitFor(
        [](const PaneScreen& p) {
          return p.Row(1) == "How many digits?" && p.cursor_row == 1 && p.cursor_column == 18;
        },
        &s))
        << "no prompt\n"
        << s.Dump();
    const int program = tmux.ProgramPid();
    const int threads_at_the_prompt = ThreadCount(program);
    ASSERT_NO_FATAL_FAILURE(HoldAtTheStage(program));
    PaneScreen held;
    if (stage() == RunStage::kPause) {
      held = tmux.Capture();
      ASSERT_EQ(held.FindRow("*Break*"), 0) << held.Dump();
    }
    if (stage() == RunStage::kAwaitingReader) {
      // The wait shows the screen as it stands: the digit block to its end.
      ASSERT_TRUE(tmux.WaitForText(LastFullDigitRow(kLongRun), &held)) << held.Dump();
    }
    if (stage() == RunStage::kPhase) {
      // The screen as it stands: the phases before this one done, this one not.
      const int phase = trial().phase;
      ASSERT_TRUE(tmux.WaitFor(
          [phase](const PaneScreen& p) {
            for (int before = 1; before < phase; ++before) {
              if (Progress(p, before) != "done") return false;
            }
            return Progress(p, phase) != "done";
          },
          &held))
          << "held in phase " << phase << "\n"
          << held.Dump();
      if (std::string_view(trial().reply) != kPhaseRun && testing::CoresOfThisProcess() > 1) {
        const int threads_in_the_phase = ThreadCount(pid);
        RecordProperty(
            "threads at the prompt, in the phase",
            std::to_string(threads_at_the_prompt) + ", " + std::to_string(threads_in_the_phase));
        EXPECT_GT(threads_in_the_phase, threads_at_the_prompt) << "the phase's worker threads";
      }
    }
    if (signal() == kBreakKey) {
      tmux.Keys({"C-c"});
    } else {
      ASSERT_EQ(kill(pid, signal()), 0);
    }
  }
};

TEST_P(SignalAtStage, EndsAsTheSignalSaysWithTheTerminalGivenBack) {
  ASSERT_NO_FATAL_FAILURE(SignalAtTheStage());
  PaneScreen s;
  int status = -1;
  if (Break() && stage() != RunStage::kClosingPrompt) {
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
    if (!Break()) {
      EXPECT_TRUE(GoneByItself());
    }
    status = tmux.WaitForExit(&s);
  }

  if (stage() == RunStage::kPrompt) {
    EXPECT_TRUE(s.Row(1).starts_with("How many digits?") &&
                s.Row(1).find(kLongRun) == std::string::npos)
        << "the signal came at the prompt\n"
        << s.Dump();
  }
  ExpectTheEnd(status, s);
}

std::vector<Trial> AllTrials() {
  // One signal of each way of ending at every stage: the break, the terminating signals the
  // terminal and the shell send (TERM, HUP, QUIT), and a crash (SEGV, and ABRT, which a library
  // raises). That every other signal whose default action ends a process meets the same handler
  // is checked in-process against the system's list (SignalHandlersTest); being stopped and
  // continued at each stage, by SuspendAtStage.
  std::vector<Trial> trials;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT}) {
    for (const RunStage stage : {RunStage::kPrompt, RunStage::kPause, RunStage::kResultFile,
                                 RunStage::kAwaitingReader, RunStage::kClosingPrompt}) {
      trials.push_back(At(signal, stage));
    }
  }
  return trials;
}

INSTANTIATE_TEST_SUITE_P(Stages, SignalAtStage, ::testing::ValuesIn(AllTrials()), Name);

// Inside each of the four phases, where the printer echo waits for room at a byte the test chose
// (see PhaseHold): the short run in every phase, the long one in its two threaded phases.
std::vector<Trial> PhaseTrials() {
  std::vector<Trial> trials;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (int phase = 1; phase <= 4; ++phase) {
      trials.push_back(At(signal, RunStage::kPhase, phase, kPhaseRun));
    }
  }
  for (const int signal : {kBreakKey, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    for (const int phase : {1, 3}) trials.push_back(At(signal, RunStage::kPhase, phase));
  }
  return trials;
}

INSTANTIATE_TEST_SUITE_P(Phases, SignalAtStage, ::testing::ValuesIn(PhaseTrials()), Name);

TEST(BrokenPipe, AReaderGoneFromStandardOutputEndsTheRunAsSigpipeWouldAtEveryStage) {
  // Standard output is a FIFO read by the test, the keyboard the terminal: the reader goes away
  // while the run is held at the prompt or at the result file, and the next write to standard
  // output ends the run with SIGPIPE's status, the terminal given back, pi.txt a prefix.
  const std::string& complete = CompleteFile();
  for (const RunStage stage : {RunStage::kPrompt, RunStage::kResultFile}) {
    const std::string trial = StageName(stage);
    testing::ScratchFolder drive;
    testing::WaitSeam seam(drive.path());
    HeldResultFile output(drive.path() + "/out.fifo");
    HeldResultFile file(drive.path() + "/pi.txt");
    TmuxSession tmux(drive.path(), testing::EndedOnPurposeEnvironment());
    tmux.Run(seam.Command(testing::ShellQuote(ZELMAR_B_PATH) + " > out.fifo"));
    ASSERT_TRUE(seam.WaitFor(testing::SeamEvent::kWaitForKey, 0))
        << trial << ": the prompt waits; the run told " << seam.Events();
    const int pid = tmux.ProgramPid();
    ASSERT_GT(pid, 0) << trial;
    if (stage == RunStage::kPrompt) output.CloseReader();
    // The transcript of the digit block is read, so that the run reaches its result file.
    if (stage == RunStage::kResultFile) output.Release();
    tmux.Type(kLongRun);
    tmux.Keys({"Enter"});
    if (stage == RunStage::kResultFile) {
      ASSERT_TRUE(testing::HoldUntil(file, seam, pid, [&] { return file.Full(seam); })) << trial;
      output.CloseReader();
      file.Release();
    }
    PaneScreen s;
    EXPECT_EQ(tmux.WaitForExit(&s), 128 + SIGPIPE) << trial << "\n" << s.Dump();
    EXPECT_TRUE(tmux.ModesAsBefore()) << trial;
    EXPECT_TRUE(tmux.ShellEchoesNormally(&s)) << trial << "\n" << s.Dump();
    EXPECT_TRUE(testing::IsResultFilePrefix(file.Finish(), complete)) << trial;
  }
}

TEST(CpuLimit, ASoftLimitReachedEndsTheRunAsSigxcpuSays) {
  // A real limit: the shell that starts the program spends a second of processor time first and
  // then becomes the program, which keeps that time; at the prompt the soft limit is set to one
  // second, so that the first moments of computing reach it and the system sends SIGXCPU.
  const std::string& complete = CompleteFile();
  testing::ScratchFolder drive;
  testing::WaitSeam seam(drive.path());
  HeldResultFile file(drive.path() + "/pi.txt");
  TmuxSession tmux(drive.path(), testing::EndedOnPurposeEnvironment());
  // The shell's own processor time, read to spend it: a real limit, not a look at the program.
  const std::string spend_a_second =
      "t=$(getconf CLK_TCK); while :; do read -r l < /proc/$$/stat; set -- $l; "
      "[ $((${14} + ${15})) -ge $t ] && break; done; exec " +
      testing::ShellQuote(ZELMAR_B_PATH);
  tmux.Run(seam.Command("sh -c " + testing::ShellQuote(spend_a_second)));
  PaneScreen s;
  ASSERT_TRUE(tmux.WaitForText("How many digits?", &s)) << s.Dump();
  const int pid = tmux.ProgramPid();
  ASSERT_TRUE(testing::HoldUntil(file, seam, pid, [&seam] { return WaitsForAKey(seam); }));
  const testing::CommandResult limit =
      testing::RunCommand({"prlimit", "--pid", std::to_string(pid), "--cpu=1:unlimited"});
  if (limit.status != 0) GTEST_SKIP() << "prlimit cannot set the processor-time limit here";
  tmux.Type(kLongRun);
  tmux.Keys({"Enter"});
  file.Release();
  EXPECT_EQ(tmux.WaitForExit(&s), 128 + SIGXCPU) << s.Dump();
  EXPECT_TRUE(testing::ShellReportsOnAFreshRow(s)) << s.Dump();
  EXPECT_TRUE(tmux.ModesAsBefore());
  EXPECT_TRUE(tmux.ShellEchoesNormally(&s)) << s.Dump();
  EXPECT_TRUE(testing::IsResultFilePrefix(file.Finish(), complete));
}

TEST(PrinterFifo, AWaitForThePrintersReaderEndsOnABreakOrASignal) {
  // prn.txt is a FIFO that nobody reads: the printer echo, switched on at the prompt, waits for
  // its reader at the first key echoed; the screen stands as it is meanwhile.
  for (const int signal : {SIGINT, SIGTERM}) {
    const std::string trial = sigabbrev_np(signal);
    testing::ScratchFolder drive;
    testing::WaitSeam seam(drive.path());
    HeldResultFile printer(drive.path() + "/prn.txt", /*without_reader=*/true);
    HeldResultFile file(drive.path() + "/pi.txt");
    TmuxSession tmux(drive.path(), testing::EndedOnPurposeEnvironment());
    tmux.Run(seam.Command(testing::ShellQuote(ZELMAR_B_PATH)));
    PaneScreen s;
    ASSERT_TRUE(tmux.WaitForText("How many digits?", &s)) << trial << "\n" << s.Dump();
    const int pid = tmux.ProgramPid();
    ASSERT_TRUE(testing::HoldUntil(file, seam, pid, [&seam] { return WaitsForAKey(seam); }))
        << trial;
    tmux.Keys({"C-p"});
    tmux.Type("5");
    ASSERT_TRUE(seam.WaitFor(testing::SeamEvent::kWaitForReader, 0, pid))
        << trial << ": waits for the printer's reader; the run told " << seam.Events();
    ASSERT_TRUE(tmux.WaitForText("How many digits? 5", &s)) << trial << "\n" << s.Dump();
    ASSERT_EQ(kill(pid, signal), 0) << trial;
    if (signal == SIGINT) {
      ASSERT_TRUE(tmux.WaitForText("Hit any key to return to system", &s)) << trial << "\n"
                                                                           << s.Dump();
      EXPECT_NE(s.FindRow("*Break*"), 0) << trial << "\n" << s.Dump();
      ASSERT_TRUE(seam.WaitForTheClosingPrompt(pid)) << trial;
      tmux.Type("x");
    }
    EXPECT_EQ(tmux.WaitForExit(&s), signal == SIGINT ? 0 : 128 + signal) << trial << "\n"
                                                                         << s.Dump();
    EXPECT_TRUE(tmux.ModesAsBefore()) << trial;
  }
}

TEST(HangUp, TheTerminalGoingAwayInAPauseEndsTheRunAtOnce) {
  // The pane goes with the whole tmux server while the pause key holds the run; the second time
  // the program ignores SIGHUP from the start (as under nohup), so only the end of its keyboard
  // and the failing writes to the terminal can end it.
  const std::string& complete = CompleteFile();
  for (const bool hangup_ignored : {false, true}) {
    const std::string trial = hangup_ignored ? "SIGHUP ignored" : "SIGHUP delivered";
    testing::ScratchFolder drive;
    testing::WaitSeam seam(drive.path());
    HeldResultFile file(drive.path() + "/pi.txt");
    TmuxSession session(drive.path(), testing::EndedOnPurposeEnvironment());
    TmuxSession* const tmux = &session;
    const std::string program = testing::ShellQuote(ZELMAR_B_PATH);
    tmux->Run(seam.Command(
        hangup_ignored ? "sh -c " + testing::ShellQuote("trap '' HUP; exec " + program) : program));
    ASSERT_TRUE(tmux->WaitForText("How many digits?")) << trial;
    tmux->Type(kLongRun);
    tmux->Keys({"Enter"});
    PaneScreen s;
    ASSERT_TRUE(tmux->WaitFor(testing::RunHasBegun, &s)) << trial << "\n" << s.Dump();
    const int pid = tmux->ProgramPid();
    ASSERT_GT(pid, 0) << trial;
    ASSERT_TRUE(testing::HoldAtStage(RunStage::kPause, *tmux, file, seam, pid)) << trial;
    file.Release();
    tmux->HangUp();
    // Nothing else happens: the run ends by itself, the terminal gone.
    EXPECT_TRUE(testing::GoneBy(pid, std::chrono::steady_clock::now() + kHangGuard)) << trial;
    EXPECT_TRUE(testing::IsResultFilePrefix(file.Finish(), complete)) << trial;
  }
}

}  // namespace
}  // namespace zelmar::testing
