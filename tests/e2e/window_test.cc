// The real program in a tmux window whose size changes: held at each stage it can be held at, the
// window is made smaller than the console and larger again; at random moments of whole runs it
// is resized at random; and a run begins in a window too small for the console. A window that
// holds the console (80x24 or more) shows the screen as the model holds it; a smaller one shows
// the plain transcript, wrapped by the terminal, every line of it a row of the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/terminal_run_fixture.h"
#include "tests/support/run_stage.h"

namespace zelmar::testing {
namespace {

struct Size {
  int columns;
  int rows;
};

bool HoldsConsole(Size size) { return size.columns >= 80 && size.rows >= 24; }

std::string Name(Size size) {
  return std::to_string(size.columns) + "x" + std::to_string(size.rows);
}

/// Whether `now` shows what `model` (a capture of an 80x25 window) shows, cell for cell and in
/// the same colours, at the top left of a window of any size that holds the console, with
/// nothing beside or below it and the cursor where it was.
bool ShowsModel(const PaneScreen& now, const PaneScreen& model) {
  const int rows = static_cast<int>(now.cells.size());
  for (int row = 1; row <= rows; ++row) {
    if (row > TmuxSession::kRows) {
      if (!now.Row(row).empty()) return false;
      continue;
    }
    if (now.Row(row) != model.Row(row)) return false;
    for (int column = 1; column <= TmuxSession::kColumns; ++column) {
      const PaneCell& a = now.cell(row, column);
      const PaneCell& b = model.cell(row, column);
      if (a.foreground != b.foreground || a.background != b.background || a.bold != b.bold) {
        return false;
      }
    }
  }
  for (int row = rows + 1; row <= TmuxSession::kRows; ++row) {
    if (!model.Row(row).empty()) return false;
  }
  return now.cursor_row == model.cursor_row && now.cursor_column == model.cursor_column;
}

/// `lines` without the empty ones at its end.
std::vector<std::string> WithoutTrailingEmpty(std::vector<std::string> lines) {
  while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) {
    lines.pop_back();
  }
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  return lines;
}

/// Whether the window's joined lines are the last rows of `model` down to its cursor's row, as
/// the transcript shows them: every character there, none wrong. The window's top row may be the
/// end of a line whose beginning the terminal has wrapped above it and scrolled away.
bool ShowsModelAsTranscript(const std::vector<std::string>& joined, const PaneScreen& model) {
  std::vector<std::string> rows;
  for (int row = 1; row <= model.cursor_row; ++row) rows.push_back(model.Row(row));
  rows = WithoutTrailingEmpty(rows);
  const std::vector<std::string> shown = WithoutTrailingEmpty(joined);
  if (shown.empty() || shown.size() > rows.size()) return false;
  const auto first = rows.end() - static_cast<long>(shown.size());
  return first->ends_with(shown.front()) && std::equal(shown.begin() + 1, shown.end(), first + 1);
}

/// A timing line with its number left out, as two runs differ there.
std::string WithoutTime(const std::string& line) {
  const std::string lead = "... computed in:";
  if (line.rfind(lead, 0) != 0) return line;
  return lead + " # " + line.substr(line.find_last_of(' ') + 1);
}

/// The lines the console ends with after a run whose result file holds `result`: the file's
/// digit block and "Pi to" line, the four timing lines, an empty line and the pointer to the file;
/// trailing blanks dropped, the times left out.
std::vector<std::string> FinalLines(const std::string& result) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < result.size()) {
    const std::size_t end = result.find("\r\n", at);
    if (end == std::string::npos) break;
    lines.push_back(WithoutTime(result.substr(at, end - at)));
    at = end + 2;
  }
  lines.emplace_back("");
  lines.emplace_back("(Look in C:\\PI.TXT for full readout.)");
  return WithoutTrailingEmpty(lines);
}

class WindowTest : public TerminalRunTest {
 protected:
  /// Waits until the window, now of `size`, shows `model` as the console or as the transcript;
  /// a held result file is read meanwhile, so that a run held there gets to its next break
  /// check.
  bool ShownIn(Size size, const PaneScreen& model, PaneScreen* last) {
    return Hold([&] {
      if (HoldsConsole(size)) {
        *last = tmux.Capture();
        return ShowsModel(*last, model);
      }
      return ShowsModelAsTranscript(tmux.JoinedLines(), model);
    });
  }

  /// Whether the rows above the shell's exit report are the console's last `lines`.
  static bool EndsWithLines(const PaneScreen& s, const std::vector<std::string>& lines) {
    const int exit_row = s.FindRow("EXIT");
    if (exit_row < 2) return false;
    int row = exit_row - 1;
    for (auto line = lines.rbegin(); line != lines.rend() && row >= 1; ++line, --row) {
      if (WithoutTime(s.Row(row)) != *line) return false;
    }
    return true;
  }
};

TEST_F(WindowTest, ResizedAtEachHeldStageShowsTheScreenAgainOnceTheWindowHoldsIt) {
  const Size sizes[] = {{60, 20}, {80, 24}, {79, 25}, {120, 40}, {80, 23}, {40, 10}, {80, 25}};
  // (At the result file stage the screen is not held: it may still have output on its way.)
  for (const RunStage stage : {RunStage::kPrompt, RunStage::kPause, RunStage::kClosingPrompt}) {
    SCOPED_TRACE(StageName(stage));
    file = std::make_unique<testing::HeldResultFile>(dir / "pi.txt");
    StartAtPrompt(Program());
    pid = tmux.ProgramPid();
    if (stage != RunStage::kPrompt) {
      tmux.Type(kLongRun);
      tmux.Keys({"Enter"});
      PaneScreen started;
      ASSERT_TRUE(tmux.WaitFor(testing::RunHasBegun, &started)) << started.Dump();
    }
    ASSERT_TRUE(testing::HoldAtStage(stage, tmux, *file, seam, pid));
    const PaneScreen model = tmux.Capture();

    for (const Size size : sizes) {
      tmux.Resize(size.columns, size.rows);
      PaneScreen s;
      EXPECT_TRUE(ShownIn(size, model, &s)) << Name(size) << "\n" << model.Dump() << s.Dump();
    }

    file->Release();
    PaneScreen s;
    if (stage == RunStage::kClosingPrompt) {
      EXPECT_EQ(PressKeyUntilExit(&s), 0) << s.Dump();
    } else {
      if (stage == RunStage::kPrompt) {
        tmux.Type("52");
        tmux.Keys({"Enter"});
      } else if (stage == RunStage::kPause) {
        tmux.Type("q");  // ends the pause
      }
      EXPECT_EQ(tmux.WaitForExit(&s), 0) << s.Dump();
      EXPECT_TRUE(EndsWithLines(s, FinalLines(file->Finish()))) << s.Dump();
    }
    ExpectTerminalGivenBack();
  }
}

TEST_F(WindowTest, ResizedAtRandomMomentsEndsShowingTheModel) {
  const Size sizes[] = {{60, 20}, {79, 25}, {80, 23}, {100, 30}, {80, 24}, {40, 10}, {120, 40}};
  const Size final_sizes[] = {{80, 25}, {80, 24}, {100, 30}};
  std::mt19937 random(13);  // a fixed seed: the same moments in every run of the test
  constexpr int kRuns = 5;
  constexpr int kResizesPerRun = 8;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    tmux.Resize(TmuxSession::kColumns, TmuxSession::kRows);
    StartLongRun();
    // The result file is held until the window holds the console again, so that the run ends
    // there, whatever moments the resizes met. The resizes come one after the other (each once
    // the pane's terminal has the last), and between some of them the run is let write on: the
    // moments are where the run stands, not a time.
    for (int resize = 0; resize < kResizesPerRun; ++resize) {
      const Size size = sizes[random() % std::size(sizes)];
      tmux.Resize(size.columns, size.rows);
      if (random() % 2 == 0 && file->Full(seam)) file->ReadSome(&seam);
    }
    const Size last = final_sizes[random() % std::size(final_sizes)];
    tmux.Resize(last.columns, last.rows);
    file->Release();
    PaneScreen s;
    ASSERT_EQ(tmux.WaitForExit(&s), 0) << s.Dump();
    const std::string result = file->Finish();
    EXPECT_TRUE(EndsWithLines(s, FinalLines(result))) << Name(last) << "\n" << s.Dump();
    ExpectTerminalGivenBack();
  }
}

TEST_F(WindowTest, TooSmallAtTheStartGetsTheTranscriptWithEveryCharacter) {
  tmux.Resize(60, 20);
  tmux.Run(Program());
  ASSERT_TRUE(tmux.WaitFor([this](const PaneScreen&) {
    const std::vector<std::string> lines = WithoutTrailingEmpty(tmux.JoinedLines());
    return !lines.empty() && lines.back() == "How many digits?";
  })) << "the prompt, shown as the transcript shows it";
  tmux.Type("1000");
  tmux.Keys({"Enter"});
  PaneScreen s;
  ASSERT_EQ(tmux.WaitForExit(&s), 0) << s.Dump();
  const std::vector<std::string> want = FinalLines(testing::ReadFile(dir / "pi.txt"));
  std::vector<std::string> joined = tmux.JoinedLines(true);
  for (std::string& line : joined) line = WithoutTime(line);
  joined = WithoutTrailingEmpty(joined);
  const auto first = std::find(joined.begin(), joined.end(), "How many digits? 1000");
  ASSERT_NE(first, joined.end());
  EXPECT_EQ(*std::next(first), std::string(kDoneMark) + kDoneMark + kDoneMark + kDoneMark);
  const auto block = std::next(first, 2);
  ASSERT_GE(std::distance(block, joined.end()), static_cast<long>(want.size()));
  EXPECT_EQ(std::vector<std::string>(block, block + static_cast<long>(want.size())), want);
  tmux.Resize(TmuxSession::kColumns, TmuxSession::kRows);
  ExpectTerminalGivenBack();
}

}  // namespace
}  // namespace zelmar::testing
