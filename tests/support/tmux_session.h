#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/hang_guard.h"

namespace zelmar::testing {

/// One cell of a terminal pane as tmux holds it.
struct PaneCell {
  std::string glyph = " ";
  /// The text cell's colour numbers (0 to 15) of the colours the terminal shows, as the terminal
  /// decoder reads them; -1 for the default colour.
  int foreground = -1;
  int background = -1;
  bool bold = false;
};

/// A text cell's colour attribute for a pane cell as the console draws them: the terminal's default
/// colours are 7 on 0, the default foreground in bold 15 on 0; -1 for anything else (an explicit
/// colour, a black background included).
int CellColour(const PaneCell& cell);

/// The 25x80 cells of a pane and its cursor, rows and columns from 1.
struct PaneScreen {
  std::vector<std::vector<PaneCell>> cells;
  int cursor_row = 0;
  int cursor_column = 0;

  const PaneCell& cell(int row, int column) const { return cells[row - 1][column - 1]; }
  /// The glyphs of a row, trailing blanks dropped.
  std::string Row(int row) const;
  /// The first row holding `text` (blanks at its end included), 0 for none.
  int FindRow(std::string_view text) const;
  /// The lowest row holding anything, 0 for none.
  int LastRow() const;
  /// Every row, numbered, for failure messages.
  std::string Dump() const;
};

/// The shells users have, as the pane's shell: their job control differs (bash hands the terminal
/// to a job that is already running without continuing it).
enum class Shell { kDash, kBash };

inline const char* ShellName(Shell shell) { return shell == Shell::kBash ? "Bash" : "Dash"; }
inline void PrintTo(Shell shell, std::ostream* out) { *out << ShellName(shell); }

/// Decodes `capture-pane -p -e` output (SGR sequences among the glyphs) into cells, through the
/// test support's terminal decoder.
PaneScreen ParseCapture(std::string_view capture, int rows, int columns);

/// An interactive shell in a detached 80x25 tmux session on a tmux server of its own (its socket
/// in the working folder, a scratch folder of the trial's), so that tests can run side by side;
/// the server is killed and its socket removed at the end.
/// Programs are typed into the shell, so a terminal they leave in the wrong modes shows. Whatever
/// the outcome of the test, every process started in the session is gone when the object goes:
/// what outlived its terminal is killed and waited for.
class TmuxSession {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  /// How long a wait for the screen or for a command's end lasts at the most.
  static constexpr std::chrono::milliseconds kTimeout = kHangGuard;

  /// Starts the interactive `shell` in `working_dir` with the prompt "$ ", no start-up files, a
  /// UTF-8 locale and `environment` ("NAME=value") added, and waits for its first prompt.
  explicit TmuxSession(const std::string& working_dir,
                       const std::vector<std::string>& environment = {},
                       Shell shell = Shell::kDash);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  /// Types `text` literally.
  void Type(std::string_view text);
  /// Presses keys by tmux's names ("Enter", "BSpace", "C-c").
  void Keys(std::initializer_list<std::string> keys);
  /// Types `command` and Enter, followed by a report of its exit status ("EXIT=n") that does not
  /// appear in the command line as typed.
  void Run(const std::string& command);

  /// The window's cells as they stand, in its current size.
  PaneScreen Capture();
  /// The window's lines as they stand (with `history`, the lines scrolled out of it before them),
  /// each line that the terminal wrapped joined again.
  std::vector<std::string> JoinedLines(bool history = false);
  /// Changes the window's size, and waits until the pane's terminal has it (the program in it
  /// has been sent SIGWINCH).
  void Resize(int columns, int rows);
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  /// Polls the pane until `done` holds; false after `timeout`. `last` receives the last screen.
  bool WaitFor(const std::function<bool(const PaneScreen&)>& done, PaneScreen* last = nullptr,
               std::chrono::milliseconds timeout = kTimeout);
  bool WaitForText(std::string_view text, PaneScreen* last = nullptr,
                   std::chrono::milliseconds timeout = kTimeout);
  /// Waits for the exit status report of the latest Run; -1 after the timeout.
  int WaitForExit(PaneScreen* last = nullptr, std::chrono::milliseconds timeout = kTimeout);

  /// The shell's process id, and that of the program it runs in the foreground (0 for none).
  int ShellPid();
  int ProgramPid();
  /// The terminal goes away: the tmux server is killed, and every program in the window sees its
  /// terminal hang up. The processes that were running in it are killed at the end if they are
  /// still there; meanwhile the test may watch them end by themselves.
  void HangUp();
  /// Whether the terminal is in the modes the shell gave its first command (its `stty -g`), or, at
  /// the prompt of a shell that edits its line in modes of its own, gives its next command; if not,
  /// the message gives both.
  ::testing::AssertionResult ModesAsBefore();
  /// Whether the terminal is in those modes now, without a command run to learn it (a program in
  /// the foreground holds the terminal).
  bool InJobModes();
  /// Types a line into the shell and checks that it is echoed as typed and its output follows.
  bool ShellEchoesNormally(PaneScreen* last = nullptr);
  /// Whether every row of the window scrolls (the scrolling region is the whole window) and
  /// auto-wrap is on, as tmux reports them.
  bool ScrollingAndWrapAsNormal();
  /// Runs `seq 1 60` and checks that its last lines fill the window in order above the exit
  /// report and the prompt on the bottom row: the whole window scrolled.
  bool SeqScrollsNormally(PaneScreen* last = nullptr);

 private:
  std::vector<std::string> Tmux(std::vector<std::string> arguments);
  std::string TmuxOutput(std::vector<std::string> arguments);
  /// The pane terminal's modes as `stty -g` gives them.
  std::string PaneModes();
  /// The modes the shell gives a command: a command's own `stty -g`, typed into the shell; with
  /// `clear` the screen is cleared after it.
  std::string JobModes(bool clear);

  /// A process that ran in the session, and when it started (its identity, as pids come again).
  struct Started {
    int pid;
    std::string start_time;
  };
  /// Notes the processes that now run under the shell, the shell included.
  void NoteProcesses();
  /// Kills each noted process that is still running and waits until it has gone.
  void Reap();

  /// The server's socket, in the working folder.
  std::string socket_;
  std::vector<Started> processes_;
  bool hung_up_ = false;
  std::string working_dir_;
  std::string modes_before_;
  std::string prompt_modes_;
  int rows_ = kRows;
  int columns_ = kColumns;
  int runs_ = 0;
  int checks_ = 0;
};

}  // namespace zelmar::testing
