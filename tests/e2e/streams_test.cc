// The real program with standard streams that are not a terminal, or that fail: a pipe whose
// reader has gone, a device that is always full, a plain pipe. It must never die of SIGPIPE,
// never spin, and never write an escape byte where no terminal reads.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/held_run.h"
#include "tests/support/long_run.h"
#include "tests/support/programs_under_test.h"
#include "tests/support/pty_run.h"
#include "tests/support/report_line.h"
#include "tests/support/scratch_folder.h"

namespace zelmar {
namespace {

using testing::ChildLaunch;
using testing::ChildOutcome;
using testing::IsResultFilePrefix;
using testing::ScratchFolder;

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

TEST(Streams, OutputIntoAPipeWithoutAReaderEndsTheRunWithoutDyingOfSigpipe) {
  // 52 places: the transcript is written only as the program ends, and that write is what finds
  // the reader gone. A long request: rows of the digit block scroll out by the thousand.
  for (const Program& program : kPrograms) {
    for (const bool cut_short : {false, true}) {
      const std::string reply = cut_short ? program.largest : "52";
      const std::string trial = std::string(program.name) + ", " + reply + " places";
      const std::string complete = CompleteFile(program.path, reply);
      ScratchFolder drive;
      const ChildOutcome outcome =
          Start(program.path, reply, ChildLaunch::Output::kClosedPipe, drive);
      ASSERT_TRUE(outcome.exited) << trial << ": " << outcome.Describe();
      EXPECT_EQ(outcome.errors, "") << trial;
      const auto file = drive.Read("pi.txt");
      if (cut_short) {
        // The transcript outgrows the output buffer long before the file is written.
        EXPECT_EQ(outcome.status, 128 + 13) << trial << ": ends as SIGPIPE would, by exit";
        if (file) {
          EXPECT_TRUE(IsResultFilePrefix(*file, complete)) << trial;
        }
      } else {
        EXPECT_TRUE(outcome.status == 0 || outcome.status == 128 + 13)
            << trial << ": " << outcome.Describe();
        ASSERT_TRUE(file.has_value()) << trial;
        EXPECT_TRUE(IsWholeResultFile(*file, complete)) << trial;
      }
    }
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
      testing::HeldResultFile file(drive.path() + "/pi.txt");
      testing::PtyRun run(ZELMAR_B_PATH, drive.path(), {term, "LC_ALL=C.UTF-8"});
      const auto hold = [&](bool waiting) {
        return testing::HoldUntil(file, run.pid(), [&] {
          run.ReadAvailable();
          return testing::WaitsForAKey(run.pid()) == waiting;
        });
      };
      ASSERT_TRUE(run.ReadUntil("How many digits? ")) << trial << "\n" << run.output();
      ASSERT_TRUE(hold(true)) << trial << ": the prompt waits";
      run.Type(c.reply);
      if (*c.keys != '\0') {
        ASSERT_TRUE(hold(false)) << trial << ": the reply is taken";
        run.Type(c.keys);
        ASSERT_TRUE(hold(true)) << trial << ": held in the pause or at the closing prompt";
        if (!c.closing_prompt) run.Type("q");  // ends the pause
      }
      if (c.closing_prompt) {
        ASSERT_TRUE(run.ReadUntil("Hit any key to return to system")) << trial << "\n"
                                                                      << run.output();
        ASSERT_TRUE(hold(true)) << trial << ": the closing prompt waits for a key";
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
}  // namespace zelmar
