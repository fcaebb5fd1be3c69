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
    ASSERT_TRUE(tmux.WaitFor(testing::RunHasBegun, &s)) << s.Dump();
    pid = tmux.ProgramPid();
    ASSERT_GT(pid, 0);
  }

  /// Waits until `held()`, letting the held run write on whenever its file is full.
  bool Hold(const std::function<bool()>& held) { return testing::HoldUntil(*file, pid, held); }

  /// Whether the program waits for a key (a pause holds it), reached while the run writes on.
  bool HeldForAKey() {
    return Hold([this] { return testing::WaitsForAKey(pid); });
  }

  /// Whether the pause key holds the run: it has read the key before the run could end, and waits
  /// for another.
  bool Pause() { return testing::PressKeyForTheHeldRun(tmux, pid, "C-s") && HeldForAKey(); }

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

  /// Whether the run stands still (or, with `still` false, goes on) from one look to the next,
  /// 300 ms apart, within a few seconds: its processor time, and the bytes the test has taken of
  /// its result file, which it reads whenever it is full (with `still` false) so that a run that
  /// goes on can. A run that goes on at its result file writes more than it computes.
  bool RunStands(bool still) {
    const auto ticks = [this] {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string field;
      long sum = 0;
      for (int i = 1; i <= 15 && stat >> field; ++i) {
        if (i >= 14) sum += std::atol(field.c_str());  // user and system time
      }
      return sum;
    };
    const auto progress = [&] { return std::make_pair(ticks(), file->Taken()); };
    // What the file held already was written before this look.
    if (!still && file->Full(pid)) file->ReadSome();
    auto before = progress();
    for (int look = 0; look < 20; ++look) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (!still && file->Full(pid)) file->ReadSome();
      const auto now = progress();
      if ((now == before) == still) return true;
      before = now;
    }
    return false;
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
  TmuxSession tmux{dir.path()};
  std::unique_ptr<testing::HeldResultFile> file;
  int pid = 0;
};

}  // namespace zelmar::testing
