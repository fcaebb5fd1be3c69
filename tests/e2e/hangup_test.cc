// A terminal that hangs up under a run: the run ends at once with the status of SIGHUP, whether
// the signal comes or is ignored (then the writes that fail with EIO end it), and never spins.
// The run is held for the hang-up: at the prompt, in a pause (its result file a FIFO read by the
// test, so that the run cannot end before the pause key is acted upon), at the closing prompt
// after a break, or waiting for the reader of its result file (a FIFO that nobody reads), where
// no write to the terminal would notice.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/support/held_run.h"
#include "tests/support/programs_under_test.h"
#include "tests/support/pty_run.h"
#include "tests/support/scratch_folder.h"

namespace zelmar::testing {
namespace {

TEST(HangUpTest, RunEndsAtOnceWithTheStatusOfSigHup) {
  enum class Stage { kPrompt, kComputing, kClosingPrompt, kAwaitingReader };
  struct Case {
    const char* name;
    bool ignore_hangup_signal;
    Stage stage;
  } cases[] = {
      {"at the prompt, SIGHUP", false, Stage::kPrompt},
      {"at the prompt, SIGHUP ignored", true, Stage::kPrompt},
      {"while computing, SIGHUP", false, Stage::kComputing},
      {"while computing, SIGHUP ignored", true, Stage::kComputing},
      {"at the closing prompt, SIGHUP", false, Stage::kClosingPrompt},
      {"at the closing prompt, SIGHUP ignored", true, Stage::kClosingPrompt},
      // pi.txt a FIFO that nobody reads
      {"waiting for the reader of pi.txt, SIGHUP", false, Stage::kAwaitingReader},
      {"waiting for the reader of pi.txt, SIGHUP ignored", true, Stage::kAwaitingReader},
  };
  for (const Case& c : cases) {
    testing::ScratchFolder dir;
    testing::WaitSeam seam(dir.path());
    testing::HeldResultFile file(dir / "pi.txt", c.stage == Stage::kAwaitingReader);
    std::vector<std::string> environment = testing::EndedOnPurposeEnvironment();
    environment.emplace_back("TERM=xterm");
    testing::PtyRun run(ZELMAR_B_PATH, dir.path(), environment, c.ignore_hangup_signal, &seam);
    ASSERT_TRUE(run.ReadUntil("How many digits? ")) << c.name << "\n" << run.output();
    // Whether the program has told, after `mark`, that it waits so; its output read meanwhile.
    const auto told = [&](testing::SeamEvent event, std::size_t mark) {
      return testing::HoldUntil(file, seam, run.pid(), [&] {
        run.ReadAvailable();
        return seam.CameAfter(event, mark);
      });
    };
    ASSERT_TRUE(told(testing::SeamEvent::kWaitForKey, 0)) << c.name;
    if (c.stage == Stage::kClosingPrompt) {
      const std::size_t mark = seam.Mark();
      run.Type("\x03");
      ASSERT_TRUE(run.ReadUntil("Hit any key to return to system")) << c.name;
      ASSERT_TRUE(told(testing::SeamEvent::kWaitForKey, mark)) << c.name;
    }
    if (c.stage == Stage::kComputing) {
      // A spinner glyph after the echoed reply shows the run has begun; the pause key holds it.
      run.Type("131051\r");
      ASSERT_TRUE(run.ReadUntil("131051")) << c.name;
      ASSERT_TRUE(run.ReadUntilAnyOf("|/-\\")) << c.name;
      const std::size_t mark = seam.Mark();
      run.Type("\x13");
      ASSERT_TRUE(told(testing::SeamEvent::kWaitInPause, mark)) << c.name;
    }
    if (c.stage == Stage::kAwaitingReader) {
      run.Type("52\r");
      ASSERT_TRUE(told(testing::SeamEvent::kWaitForReader, 0)) << c.name;
    }
    file.Release();
    run.HangUp();
    EXPECT_EQ(run.Finish(), 128 + SIGHUP) << c.name;
  }
}

}  // namespace
}  // namespace zelmar::testing
