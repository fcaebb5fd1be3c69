// A terminal that hangs up under a run: the run ends at once with the status of SIGHUP, whether
// the signal comes or is ignored (then the writes that fail with EIO end it), and never spins.
// The run is held for the hang-up: at the prompt, or in a pause (its result file a FIFO read by
// the test, so that the run cannot end before the pause key is acted upon).
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/support/held_run.h"
#include "tests/support/pty_run.h"
#include "tests/support/scratch_folder.h"

namespace zelmar::e2e {
namespace {

TEST(HangUpTest, RunEndsAtOnceWithTheStatusOfSigHup) {
  struct Case {
    const char* name;
    bool ignore_hangup_signal;
    bool while_computing;
  } cases[] = {
      {"at the prompt, SIGHUP", false, false},
      {"at the prompt, SIGHUP ignored", true, false},
      {"while computing, SIGHUP", false, true},
      {"while computing, SIGHUP ignored", true, true},
  };
  for (const Case& c : cases) {
    testing::ScratchFolder dir;
    testing::HeldResultFile file(dir / "pi.txt");
    testing::PtyRun run(ZELMAR_B_PATH, dir.path(), {"TERM=xterm"}, c.ignore_hangup_signal);
    ASSERT_TRUE(run.ReadUntil("How many digits? ")) << c.name << "\n" << run.output();
    // Whether the program waits for a key, its output read meanwhile.
    const auto waits_for_a_key = [&run] {
      run.ReadAvailable();
      return testing::WaitsForAKey(run.pid());
    };
    ASSERT_TRUE(testing::HoldUntil(file, run.pid(), waits_for_a_key)) << c.name;
    if (c.while_computing) {
      // A spinner glyph after the echoed reply shows the run has begun; the pause key holds it.
      run.Type("131051\r");
      ASSERT_TRUE(run.ReadUntil("131051")) << c.name;
      ASSERT_TRUE(run.ReadUntilAnyOf("|/-\\")) << c.name;
      run.Type("\x13");
      ASSERT_TRUE(testing::HoldUntil(file, run.pid(), waits_for_a_key)) << c.name;
    }
    file.Release();
    run.HangUp();
    EXPECT_EQ(run.Finish(), 128 + SIGHUP) << c.name;
  }
}

}  // namespace
}  // namespace zelmar::e2e
