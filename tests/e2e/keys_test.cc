// Keys at the prompt of a real run on a pseudo-terminal of its own, through the program's own key
// reader: an Esc typed at once before a number (as Alt and a digit send it) and Ctrl+D.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/programs_under_test.h"
#include "tests/support/pty_run.h"
#include "tests/support/scratch_folder.h"

namespace zelmar::testing {
namespace {

TEST(KeysAtThePrompt, EscBeforeANumberAndCtrlDAreNeverARun) {
  const struct {
    const char* name;
    const char* keys;  // typed in one go
    const char* shown;
  } cases[] = {
      {"Esc 5 2 Enter: a stray Esc, the retry dialogue",
       "\x1b"
       "52\r",
       "Redo from start"},
      {"Alt+5 after a digit",
       "2\x1b"
       "5\r",
       "Redo from start"},
      {"Ctrl+D first: the end of input", "\x04", "Input past end of file in module ZELMAR_B"},
      {"Ctrl+D after a digit: a stray character", "5\x04\r", "Redo from start"},
  };
  for (const auto& c : cases) {
    testing::ScratchFolder dir;
    testing::PtyRun run(testing::kZelmarB.path, dir.path(), testing::EndedOnPurposeEnvironment());
    ASSERT_TRUE(run.ReadUntil("How many digits? ")) << c.name << "\n" << run.output();
    run.Type(c.keys);
    ASSERT_TRUE(run.ReadUntil(c.shown)) << c.name << "\n" << run.output();
    // No run was made for a number that was not typed: the program waits at the prompt again
    // (or at the closing prompt), and the terminal hanging up ends it there.
    run.HangUp();
    EXPECT_EQ(run.Finish(), 129) << c.name;
    EXPECT_FALSE(dir.Read("pi.txt")) << c.name << ": a result file was written";
  }
}

}  // namespace
}  // namespace zelmar::testing
