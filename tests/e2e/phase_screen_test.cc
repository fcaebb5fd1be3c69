// The screen of the real program while its phases run, in a tmux window: in a window that holds
// the console the terminal's cursor stands below the progress row, where the console's cursor
// rests, not on the spinner's cell; in a window too small for the console the transcript shows
// the progress row as it stands while the phases run, and completes it once. The run is pinned
// to one core, so that its phases last long enough to be looked at many times, and its result
// file is held by the test, so that it cannot end before the test has looked.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/terminal_run_fixture.h"

namespace zelmar::testing {
namespace {

/// The command that runs `program` on one of the cores this test may use.
std::string OnOneCore(const std::string& program) {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  int core = 0;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    for (int c = CPU_SETSIZE - 1; c >= 0; --c) {
      if (CPU_ISSET(c, &cpus)) {
        core = c;
        break;
      }
    }
  }
  return "taskset -c " + std::to_string(core) + " " + program;
}

/// Whether `row` is a progress row while a phase runs: done marks, then one spinner glyph.
bool PhaseRuns(const std::string& row) {
  std::string rest = row;
  while (rest.starts_with(kDoneMark)) rest.erase(0, std::string(kDoneMark).size());
  return rest == "|" || rest == "/" || rest == "-" || rest == "\\";
}

/// The window's lines (with `history`, those scrolled out of it too), trailing blanks dropped.
std::vector<std::string> TrimmedLines(TmuxSession& tmux, bool history = false) {
  std::vector<std::string> lines = tmux.JoinedLines(history);
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  return lines;
}

std::string AllDone() { return std::string(kDoneMark) + kDoneMark + kDoneMark + kDoneMark; }

class PhaseScreenTest : public TerminalRunTest {
 protected:
  /// Starts the program on one core with its result file held.
  void StartHeldRunOnOneCore() {
    file = std::make_unique<testing::HeldResultFile>(dir / "pi.txt");
    tmux.Run(OnOneCore(Program()));
  }

  /// Lets the held run end and expects its normal end with the terminal given back.
  void EndHeldRun() {
    file->Release();
    PaneScreen s;
    EXPECT_EQ(tmux.WaitForExit(&s), 0) << s.Dump();
    file->Finish();
  }
};

TEST_F(PhaseScreenTest, CursorStandsBelowTheProgressRowWhileThePhasesRun) {
#ifdef ZELMAR_SANITIZED_PROGRAMS
  GTEST_SKIP() << "on one core the sanitizers' programs take longer than a look may wait";
#endif
  StartHeldRunOnOneCore();
  PaneScreen s;
  ASSERT_TRUE(tmux.WaitFor(
      [](const PaneScreen& p) { return p.Row(1) == "How many digits?" && p.cursor_column == 18; },
      &s))
      << s.Dump();
  tmux.Type(kLongRun);
  tmux.Keys({"Enter"});
  // A look takes the cells, then the cursor: the cursor of one look was where it stood while a
  // phase ran when that look and the next find the same progress row of a running phase.
  std::vector<PaneScreen> running;
  PaneScreen before = tmux.Capture();
  ASSERT_TRUE(tmux.WaitFor(
      [&](const PaneScreen& p) {
        if (PhaseRuns(p.Row(2)) && p.Row(2) == before.Row(2)) running.push_back(before);
        before = p;
        // The phases are over once row 2 shows anything else: the four done marks, or the digit
        // block scrolling past.
        return !p.Row(2).empty() && !PhaseRuns(p.Row(2));
      },
      &s))
      << s.Dump();
  ASSERT_FALSE(running.empty()) << "no two looks came in one state of a running phase";
  for (const PaneScreen& p : running) {
    EXPECT_EQ(p.cursor_row, 3) << p.Dump();
    EXPECT_EQ(p.cursor_column, 1) << p.Dump();
  }
  EndHeldRun();
  ExpectTerminalGivenBack();
}

TEST_F(PhaseScreenTest, SmallWindowShowsTheProgressRowTurningAndCompletesItOnce) {
#ifdef ZELMAR_SANITIZED_PROGRAMS
  GTEST_SKIP() << "on one core the sanitizers' programs take longer than a look may wait";
#endif
  // Shorter than the console, and wide enough that no line of the run wraps: the window's history
  // keeps the whole run.
  tmux.Resize(100, 20);
  StartHeldRunOnOneCore();
  ASSERT_TRUE(tmux.WaitFor([this](const PaneScreen&) {
    const std::vector<std::string> lines = TrimmedLines(tmux);
    return std::find(lines.begin(), lines.end(), "How many digits?") != lines.end();
  })) << "the prompt, shown as the transcript shows it";
  // Long enough for many looks on one core, and few enough lines for the window's history.
  const std::string digits = "110000";
  tmux.Type(digits);
  tmux.Keys({"Enter"});
  const std::string reply_line = "How many digits? " + digits;
  // The line below the reply, as each look finds it while the phases run.
  std::set<std::string> progress_seen;
  ASSERT_TRUE(tmux.WaitFor([&](const PaneScreen&) {
    const std::vector<std::string> lines = TrimmedLines(tmux, true);
    const auto reply = std::find(lines.begin(), lines.end(), reply_line);
    if (reply == lines.end() || std::next(reply) == lines.end()) return false;
    const std::string& progress = *std::next(reply);
    if (PhaseRuns(progress)) progress_seen.insert(progress);
    return !progress.empty() && !PhaseRuns(progress);
  })) << "the phases over";
  EXPECT_GE(progress_seen.size(), 2u) << "the progress row moved while the phases ran";

  EndHeldRun();
  const std::vector<std::string> joined = TrimmedLines(tmux, true);
  const auto reply = std::find(joined.begin(), joined.end(), reply_line);
  ASSERT_NE(reply, joined.end());
  ASSERT_NE(std::next(reply), joined.end());
  EXPECT_EQ(*std::next(reply), AllDone()) << "the progress row, completed";
  EXPECT_EQ(std::count_if(joined.begin(), joined.end(),
                          [](const std::string& line) {
                            return PhaseRuns(line) || line.starts_with(kDoneMark);
                          }),
            1)
      << "and not repeated";
  tmux.Resize(TmuxSession::kColumns, TmuxSession::kRows);
  ExpectTerminalGivenBack();
}

}  // namespace
}  // namespace zelmar::testing
