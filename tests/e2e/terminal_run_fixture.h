#pragma once

// The fixture of the runs of the real programs in a real terminal: an interactive shell in tmux,
// into which the program's command is typed, so the terminal's modes after the run show as well.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "tests/support/held_run.h"
#include "tests/support/run_stage.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell_command.h"
#include "tests/support/tmux_session.h"

namespace zelmar::testing {

inline constexpr const char* kDoneMark = "\u263B";
// The largest request; its result file is a FIFO read by the test, so that the run cannot end
// before the test lets it, however fast it computes.
inline constexpr const char* kLongRun = "131051";

/// The fixture on `Base`, a test or a test with the pane's shell as its parameter (dash otherwise).
template <typename Base>
class TerminalRunFixture : public Base {
 protected:
  static Shell PaneShell() {
    if constexpr (std::is_base_of_v<::testing::WithParamInterface<Shell>, Base>) {
      return Base::GetParam();
    } else {
      return Shell::kDash;
    }
  }

  std::string Program() const { return ShellQuote(ZELMAR_B_PATH); }

  /// Starts the program and waits for its prompt, the cursor after "? ".
  void StartAtPrompt(const std::string& command) {
    seam.Clear();  // what an earlier run in the fixture told
    tmux.Run(seam.Command(command));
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
    ASSERT_TRUE(tmux.WaitFor(testing::RunHasBegun, &s)) << s.Dump();
    pid = tmux.ProgramPid();
    ASSERT_GT(pid, 0);
  }

  /// Waits until `held()`, letting the held run write on whenever it waits for room in its file.
  bool Hold(const std::function<bool()>& held) {
    return testing::HoldUntil(*file, seam, pid, held);
  }

  /// Whether the program waits for a key (a pause holds it), having told so after `mark`, reached
  /// while the run writes on.
  bool HeldForAKey(std::size_t mark = 0) {
    return Hold([this, mark] { return testing::WaitsForAKey(seam, mark); });
  }

  /// Whether the pause key holds the run: it waits in the pause for another key.
  bool Pause() { return testing::HoldAtStage(testing::RunStage::kPause, tmux, *file, seam, pid); }

  /// Whether the screen shows `text`, reached while the run writes on.
  bool HoldUntilShown(const std::string& text, PaneScreen* last) {
    return Hold([&] {
      *last = tmux.Capture();
      return last->FindRow(text) != 0;
    });
  }

  /// Presses a key once the closing prompt waits for one (its short pause over, in which a key
  /// would be thrown away); the exit status.
  int PressKeyUntilExit(PaneScreen* last) {
    EXPECT_TRUE(seam.WaitForTheClosingPrompt(pid))
        << "the closing prompt waits for a key; the run told " << seam.Events();
    tmux.Type("x");
    const int status = tmux.WaitForExit(last);
    EXPECT_GE(status, 0) << "the run told " << seam.Events();
    return status;
  }

  /// Whether the run, paused, goes on after a key that ends the pause: it writes on, until it
  /// waits for room in its result file again.
  bool GoesOnAfter(const std::string& key) {
    const std::size_t mark = seam.Mark();
    tmux.Type(key);
    return Hold([&] { return seam.CameAfter(testing::SeamEvent::kWaitForRoom, mark); });
  }

  void ExpectTerminalGivenBack() {
    EXPECT_TRUE(tmux.ModesAsBefore()) << "the terminal's modes after the run";
    EXPECT_TRUE(tmux.ScrollingAndWrapAsNormal());
    PaneScreen s;
    EXPECT_TRUE(tmux.ShellEchoesNormally(&s)) << s.Dump();
    EXPECT_TRUE(tmux.SeqScrollsNormally(&s)) << s.Dump();
  }

  /// Every character of rows 1 to `last_row` is in the terminal's default colours (the model's 7
  /// on 0), the done marks in bold (15 on 0); every blank on the default background.
  static void ExpectProgramColours(const PaneScreen& s, int last_row) {
    for (int row = 1; row <= last_row; ++row) {
      for (int column = 1; column <= TmuxSession::kColumns; ++column) {
        const PaneCell& cell = s.cell(row, column);
        if (cell.glyph == " ") {
          EXPECT_EQ(cell.background, -1) << "row " << row << " column " << column;
          continue;
        }
        const int colour = cell.glyph == kDoneMark ? 15 : 7;
        EXPECT_EQ(CellColour(cell), colour) << "row " << row << " column " << column;
      }
    }
  }

  testing::ScratchFolder dir;
  testing::WaitSeam seam{dir.path()};
  TmuxSession tmux{dir.path(), {}, PaneShell()};
  std::unique_ptr<testing::HeldResultFile> file;
  int pid = 0;
};

using TerminalRunTest = TerminalRunFixture<::testing::Test>;
/// Job control from the pane's shell, for each shell users have.
using ShellJobControlTest = TerminalRunFixture<::testing::TestWithParam<Shell>>;

}  // namespace zelmar::testing
