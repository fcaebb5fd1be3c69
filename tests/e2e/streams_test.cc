// The real program with standard streams that are not a terminal, or that fail: a pipe whose
// reader has gone or reads nothing, a device that is always full, a plain pipe, a descriptor
// closed at the start, a descriptor limit. It must never die of SIGPIPE, never spin, never wait
// past a signal, and never write an escape byte where no terminal reads.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/hang_guard.h"
#include "tests/support/held_run.h"
#include "tests/support/long_run.h"
#include "tests/support/programs_under_test.h"
#include "tests/support/pty_run.h"
#include "tests/support/report_line.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell_command.h"

namespace zelmar::testing {
namespace {

struct Program : testing::ProgramUnderTest {
  const char* largest;  ///< a long request whose digit block the program writes whole
};
const Program kPrograms[] = {{testing::kZelmarB, testing::kLongRun},
                             {testing::kZelmar48, "32807"},
                             {testing::kZelmar48For186, "32807"}};

ChildOutcome Start(const char* path, const std::string& reply, ChildLaunch::Output output,
                   const ScratchFolder& drive, std::vector<std::string> environment = {}) {
  ChildLaunch launch;
  launch.argv = {path};
  launch.input = reply + "\n";
  launch.output = output;
  launch.directory = drive.path();
  launch.environment = std::move(environment);
  return RunChild(launch);
}

/// The complete result file of a run with its output captured.
std::string CompleteFile(const char* path, const std::string& reply) {
  ScratchFolder drive;
  const ChildOutcome outcome = Start(path, reply, ChildLaunch::Output::kCaptured, drive);
  EXPECT_TRUE(outcome.exited && outcome.status == 0) << reply << ": " << outcome.Describe();
  return drive.Read("pi.txt").value_or("");
}

/// Whether a result file is whole: the complete text of `complete`'s request, timing lines and all.
bool IsWholeResultFile(const std::string& file, const std::string& complete) {
  return IsResultFilePrefix(file, complete) && file.ends_with(" days\r\n");
}

TEST(Streams, OutputIntoAPipeWithoutAReaderEndsTheRunAsSigpipeWould) {
  // 52 places: the transcript is written only as the program ends, after the result file is
  // closed, and that write is what finds the reader gone. A long request: rows of the digit block
  // scroll out by the thousand before the file is written. Either way the status is SIGPIPE's,
  // reached by exit, with no report, whatever the build's speed.
  for (const Program& program : kPrograms) {
    for (const bool cut_short : {false, true}) {
      const std::string reply = cut_short ? program.largest : "52";
      const std::string trial = std::string(program.name) + ", " + reply + " places";
      const std::string complete = CompleteFile(program.path, reply);
      ScratchFolder drive;
      const ChildOutcome outcome =
          Start(program.path, reply, ChildLaunch::Output::kClosedPipe, drive);
      ASSERT_TRUE(outcome.exited) << trial << ": " << outcome.Describe();
      EXPECT_EQ(outcome.status, 128 + SIGPIPE) << trial;
      EXPECT_EQ(outcome.errors, "") << trial;
      const auto file = drive.Read("pi.txt");
      if (cut_short) {
        if (file) {
          EXPECT_TRUE(IsResultFilePrefix(*file, complete)) << trial;
        }
      } else {
        ASSERT_TRUE(file.has_value()) << trial;
        EXPECT_TRUE(IsWholeResultFile(*file, complete)) << trial;
      }
    }
  }
}

/// A run of `command` through the shell on a thread of its own, whose process id the command
/// leaves in the file "pid" of `drive` (with `echo $$ > pid; exec ...`).
/// The parent of process `pid`, 0 when there is no such process.
int ParentOf(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return 0;
  std::istringstream fields(line.substr(name_end + 1));
  std::string state;
  int parent = 0;
  fields >> state >> parent;
  return parent;
}

class BackgroundShellRun {
 public:
  BackgroundShellRun(const ScratchFolder& drive, const std::string& command)
      : drive_(drive), thread_([this, command] {
          result_ =
              testing::RunShell("cd " + testing::ShellQuote(drive_.path()) + " && " + command);
        }) {}
  ~BackgroundShellRun() {
    // Whatever the outcome, a run still going is killed by its process id (the shell that became
    // the program, a child of this process until it is collected) and then collected.
    if (thread_.joinable()) {
      const std::string text = drive_.Read("pid").value_or("");
      const int pid = text.ends_with("\n") ? std::stoi(text) : 0;
      if (pid > 0 && ParentOf(pid) == getpid()) kill(pid, SIGKILL);
      thread_.join();
    }
  }
  /// The program's process id, once the command has written it; 0 after 20 s.
  int Pid() const {
    for (int look = 0; look < 2000; ++look) {
      const std::string text = drive_.Read("pid").value_or("");
      if (text.ends_with("\n")) return std::stoi(text);
      usleep(10000);
    }
    return 0;
  }
  /// Waits for the end: the exit status as the shell gives it.
  int Status() {
    thread_.join();
    return result_.status;
  }

 private:
  const ScratchFolder& drive_;
  testing::CommandResult result_;
  std::thread thread_;
};

/// `program` and its arguments as a shell's command that hands it `seam` and sends its standard
/// output into out.fifo.
std::string ToTheFifo(const testing::WaitSeam& seam, const std::string& program) {
  return "echo $$ > pid; export " + testing::WaitSeam::Environment() + "; exec " + program +
         " > out.fifo " + std::to_string(testing::WaitSeam::kDescriptor) + ">" +
         testing::ShellQuote(seam.path());
}

/// Whether the run tells `seam` that its standard output waits for room; false when it has gone.
bool WaitsForOutputSoon(const testing::WaitSeam& seam, int pid) {
  return seam.WaitFor(testing::SeamEvent::kWaitForStandardRoom, 0, pid);
}

TEST(Streams, OutputThatNobodyReadsWaitsUntilABreakOrASignalEndsTheRun) {
  // Standard output is a pipe whose reader is there but reads nothing: the transcript of the
  // digit block fills it and the run waits in the write; a break or a signal ends that wait.
  const std::string complete = CompleteFile(ZELMAR_B_PATH, testing::kLongRun);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1}) {
    const std::string trial = sigabbrev_np(signal);
    ScratchFolder drive;
    testing::WaitSeam seam(drive.path());
    testing::HeldResultFile output(drive / "out.fifo");
    BackgroundShellRun run(
        drive, ToTheFifo(seam, testing::ShellQuote(ZELMAR_B_PATH) + " " + testing::kLongRun));
    const int pid = run.Pid();
    ASSERT_GT(pid, 0) << trial;
    ASSERT_TRUE(WaitsForOutputSoon(seam, pid)) << trial << ": waits for room in the pipe";
    ASSERT_EQ(kill(pid, signal), 0) << trial;
    EXPECT_EQ(run.Status(), signal == SIGINT ? 0 : 128 + signal) << trial;
    const auto file = drive.Read("pi.txt");
    if (file) {
      EXPECT_TRUE(IsResultFilePrefix(*file, complete)) << trial;
    }
  }
}

/// The signals that thread `tid` of process `pid` blocks, as the bit mask /proc shows.
unsigned long long BlockedSignals(int pid, const std::string& tid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + tid + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigBlk:")) return std::stoull(line.substr(7), nullptr, 16);
  }
  return 0;
}

TEST(Streams, TheSignalsSentToARunReachOnlyTheThreadThatWaits) {
  // The long run has computed on worker threads and waits in a write of its digit block: the
  // workers, still there, block every signal sent to the process, and the thread that waits takes
  // them, so that the wait ends on them.
  ScratchFolder drive;
  testing::WaitSeam seam(drive.path());
  testing::HeldResultFile output(drive / "out.fifo");
  BackgroundShellRun run(
      drive, ToTheFifo(seam, testing::ShellQuote(ZELMAR_B_PATH) + " " + testing::kLongRun));
  const int pid = run.Pid();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitsForOutputSoon(seam, pid));
  std::vector<std::string> workers;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    const std::string tid = task.path().filename().string();
    if (tid != std::to_string(pid)) workers.push_back(tid);
  }
  if (workers.empty()) {
    kill(pid, SIGTERM);
    EXPECT_EQ(run.Status(), 128 + SIGTERM);
    GTEST_SKIP() << "the run computed on one thread: one core for this process";
  }
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM}) {
    const unsigned long long bit = 1ULL << (signal - 1);
    EXPECT_EQ(BlockedSignals(pid, std::to_string(pid)) & bit, 0u) << sigabbrev_np(signal);
    for (const std::string& tid : workers) {
      EXPECT_NE(BlockedSignals(pid, tid) & bit, 0u) << sigabbrev_np(signal) << " on " << tid;
    }
  }
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(run.Status(), 128 + SIGTERM);
}

TEST(Streams, ClosedStandardDescriptorsAreOpenedOnTheNullDevice) {
  struct Case {
    const char* name;
    std::string command;  ///< after the program's path
    bool whole_run;       ///< or else the end of input at the prompt
  };
  const Case cases[] = {
      {"standard input closed", " <&- 2>&1", false},
      {"standard output and error closed", " 52 >&- 2>&-", true},
      {"all three closed", " 52 <&- >&- 2>&-", true},
      {"piped reply, output and error closed", " >&- 2>&- <<EOF\n52\nEOF", true},
  };
  for (const Program& program : kPrograms) {
    const std::string complete = CompleteFile(program.path, "52");
    for (const Case& c : cases) {
      const std::string trial = std::string(program.name) + ", " + c.name;
      ScratchFolder drive;
      const testing::CommandResult result =
          testing::RunShell("cd " + testing::ShellQuote(drive.path()) + " && " +
                                testing::ShellQuote(program.path) + c.command,
                            kHangGuard);
      ASSERT_FALSE(result.timed_out) << trial;
      if (c.whole_run) {
        EXPECT_EQ(result.status, 0) << trial;
        EXPECT_TRUE(IsWholeResultFile(drive.Read("pi.txt").value_or(""), complete)) << trial;
      } else {
        EXPECT_EQ(result.status, program.fatal_status) << trial << "\n" << result.output;
        EXPECT_NE(
            result.output.find("Input past end of file in module " + std::string(program.module)),
            std::string::npos)
            << trial << "\n"
            << result.output;
        EXPECT_FALSE(drive.Read("pi.txt").has_value()) << trial;
      }
    }
  }
}

TEST(Streams, EveryDescriptorLimitThatLeavesRoomForTheResultFileCompletesTheRun) {
#ifdef ZELMAR_SANITIZED_PROGRAMS
  GTEST_SKIP() << "the sanitizers' own checks need free file descriptors";
#endif
  // Four: the standard three and pi.txt. A larger limit must not fail because of what the
  // program keeps for itself (its wake pipe).
  const std::string complete = CompleteFile(ZELMAR_B_PATH, "52");
  for (int limit = 4; limit <= 8; ++limit) {
    const std::string trial = "--nofile=" + std::to_string(limit);
    ScratchFolder drive;
    const testing::CommandResult result =
        testing::RunShell("cd " + testing::ShellQuote(drive.path()) + " && echo 52 | prlimit " +
                          trial + " " + testing::ShellQuote(ZELMAR_B_PATH));
    EXPECT_EQ(result.status, 0) << trial << "\n" << result.output;
    EXPECT_EQ(result.output.find("Too many files"), std::string::npos) << trial;
    EXPECT_TRUE(IsWholeResultFile(drive.Read("pi.txt").value_or(""), complete)) << trial;
  }
}

TEST(Streams, OutputIntoAFullDeviceIsAFailedRunReportedOnStandardError) {
  // 52 places: the transcript fails only as the program ends, after a whole result file. A long
  // request: rows scroll out while it computes, and the run ends at the next break check after
  // the failing write, so the file holds what it had by then.
  for (const Program& program : kPrograms) {
    for (const std::string& reply : {std::string("52"), std::string(program.largest)}) {
      const std::string trial = std::string(program.name) + ", " + reply + " places";
      const std::string complete = CompleteFile(program.path, reply);
      ScratchFolder drive;
      const ChildOutcome outcome = Start(program.path, reply, ChildLaunch::Output::kDevFull, drive);
      ASSERT_TRUE(outcome.exited) << trial << ": " << outcome.Describe();
      EXPECT_EQ(outcome.status, program.fatal_status) << trial;
      ASSERT_TRUE(outcome.errors.ends_with("\n")) << trial << ": " << outcome.errors;
      EXPECT_EQ(testing::ReportMessage(outcome.errors.substr(0, outcome.errors.size() - 1),
                                       program.module),
                "Disk full")
          << trial << ": " << outcome.errors;
      const auto file = drive.Read("pi.txt");
      if (reply == "52") {
        ASSERT_TRUE(file.has_value()) << trial;
        EXPECT_TRUE(IsWholeResultFile(*file, complete)) << trial;
      } else if (file) {
        EXPECT_TRUE(IsResultFilePrefix(*file, complete)) << trial;
      }
    }
  }
}

TEST(Streams, OutputThatIsNoTerminalHoldsNoEscapeByte) {
  struct Case {
    const char* reply;
    std::vector<std::string> environment;
  };
  const Case cases[] = {
      {"52", {"TERM=xterm-256color"}},
      {"52", {"TERM"}},
      {"abc\n-12", {"TERM=xterm"}},  // the retry dialogue, then a fatal-error report
      {"1000", {"TERM=xterm", "LANG=C.UTF-8", "LC_ALL=C.UTF-8"}},
  };
  for (const Program& program : kPrograms) {
    for (const Case& c : cases) {
      const std::string trial = std::string(program.name) + ", reply \"" + c.reply + "\"";
      ScratchFolder drive;
      const ChildOutcome outcome =
          Start(program.path, c.reply, ChildLaunch::Output::kCaptured, drive, c.environment);
      ASSERT_TRUE(outcome.exited) << trial << ": " << outcome.Describe();
      EXPECT_EQ(outcome.output.find('\x1b'), std::string::npos) << trial << ":\n" << outcome.output;
      EXPECT_EQ(outcome.errors.find('\x1b'), std::string::npos) << trial;
      EXPECT_NE(outcome.output.find("How many digits? "), std::string::npos) << trial;
    }
  }
}

TEST(Streams, DumbTerminalGetsNoEscapeByte) {
  struct Case {
    const char* name;
    std::string reply;  ///< typed at the prompt, editing keys included
    const char* keys;   ///< typed once the reply is taken, while the run goes on
    bool closing_prompt;
  };
  const Case cases[] = {
      {"a whole run, with a key taken back",
       "5\x7f"
       "52\r",
       "", false},
      {"a fatal error", "-12\r", "", true},
      {"a break while computing", std::string(testing::kLongRun) + "\r", "\x03", true},
      {"a pause while computing", std::string(testing::kLongRun) + "\r", "\x13", false},
  };
  for (const char* term : {"TERM=dumb", "TERM="}) {
    for (const Case& c : cases) {
      const std::string trial = std::string(term) + ", " + c.name;
      ScratchFolder drive;
      // The result file is a FIFO read by the test: the run cannot end before the keys that
      // come while it goes on are acted upon.
      testing::WaitSeam seam(drive.path());
      testing::HeldResultFile file(drive.path() + "/pi.txt");
      testing::PtyRun run(ZELMAR_B_PATH, drive.path(), {term, "LC_ALL=C.UTF-8"}, false, &seam);
      const auto hold = [&](const std::function<bool()>& held) {
        return testing::HoldUntil(file, seam, run.pid(), [&] {
          run.ReadAvailable();
          return held();
        });
      };
      const auto latest_is_a_wait_for_a_key = [&] {
        const std::string events = seam.Events();
        return !events.empty() &&
               (events.back() == static_cast<char>(testing::SeamEvent::kWaitForKey) ||
                events.back() == static_cast<char>(testing::SeamEvent::kWaitInPause));
      };
      ASSERT_TRUE(run.ReadUntil("How many digits? ")) << trial << "\n" << run.output();
      ASSERT_TRUE(hold([&] { return testing::WaitsForAKey(seam); }))
          << trial << ": the prompt waits";
      const std::size_t typed_at = seam.Mark();
      run.Type(c.reply);
      if (*c.keys != '\0') {
        // Read, and no wait for another key told of since.
        ASSERT_TRUE(hold([&] {
          return seam.CameAfter(testing::SeamEvent::kKeysRead, typed_at) &&
                 !latest_is_a_wait_for_a_key();
        })) << trial
            << ": the reply is taken";
        // Nothing is taken from the result file before the key has reached the run, which cannot
        // end first then: the pause key is read, and the break ends even a wait for room.
        if (c.closing_prompt) {
          run.Type(c.keys);
        } else {
          const std::size_t paused_at = seam.Mark();
          run.Type(c.keys);
          ASSERT_TRUE(hold([&] {
            return seam.CameAfter(testing::SeamEvent::kWaitInPause, paused_at);
          })) << trial
              << ": held in the pause; the run told " << seam.Events();
          run.Type("q");  // ends the pause
        }
      }
      if (c.closing_prompt) {
        ASSERT_TRUE(run.ReadUntil("Hit any key to return to system")) << trial << "\n"
                                                                      << run.output();
        ASSERT_TRUE(hold([&] {
          const std::string events = seam.Events();
          const std::size_t emptied =
              events.rfind(static_cast<char>(testing::SeamEvent::kKeyboardEmptied));
          return emptied != std::string::npos &&
                 events.find(static_cast<char>(testing::SeamEvent::kWaitForKey), emptied) !=
                     std::string::npos;
        })) << trial
            << ": the closing prompt waits for a key; the run told " << seam.Events();
        run.Type("x");
      }
      file.Release();
      const bool fatal = std::string(c.name) == "a fatal error";
      EXPECT_EQ(run.Finish(), fatal ? testing::kZelmarB.fatal_status : 0) << trial << "\n"
                                                                          << run.output();
      EXPECT_EQ(run.output().find('\x1b'), std::string::npos) << trial << "\n" << run.output();
    }
  }
}

}  // namespace
}  // namespace zelmar::testing
