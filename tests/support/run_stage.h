#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "tests/support/held_run.h"
#include "tests/support/tmux_session.h"

namespace zelmar::testing {

/// A stage at which a test holds a real run before it acts on it from outside: the prompt, a
/// phase (the printer echo waits for room there, see PhaseHold), a pause (the pause key holds the
/// run at its next break check), the result file (a FIFO read by the test, so the run waits in its
/// write), the result file's open (a FIFO that nobody reads, so the run waits for its reader) and
/// the closing prompt after a break.
enum class RunStage { kPrompt, kPhase, kPause, kResultFile, kAwaitingReader, kClosingPrompt };

inline const char* StageName(RunStage stage) {
  switch (stage) {
    case RunStage::kPrompt:
      return "Prompt";
    case RunStage::kPhase:
      return "Phase";
    case RunStage::kPause:
      return "Pause";
    case RunStage::kResultFile:
      return "ResultFile";
    case RunStage::kAwaitingReader:
      return "AwaitingReader";
    case RunStage::kClosingPrompt:
      return "ClosingPrompt";
  }
  return "";
}

inline void PrintTo(RunStage stage, std::ostream* out) { *out << StageName(stage); }

class PhaseHold;

/// Whether the screen shows that the run has begun, its reply taken: the second row is drawn on
/// (the progress row, or the digit block scrolled over it). A run held at its result file goes no
/// further, so the screen keeps showing it until the test lets the run end.
bool RunHasBegun(const testing::PaneScreen& screen);

/// Presses `key`, one that the program reads (the pause key), and waits until the program has
/// told `seam` that it read it, taking nothing from the result file meanwhile: a run held at its
/// file cannot end before the key reaches its next break check. False when the run has gone first.
bool PressKeyForTheHeldRun(testing::TmuxSession& tmux, const WaitSeam& seam, int pid,
                           const std::string& key);

/// Presses the break key and waits until the closing prompt is shown, taking nothing from the
/// result file: the break ends even a wait for room in the file, so a run held there cannot end
/// first. False when the closing prompt is not shown in time; the screen last seen in `last`.
bool BreakTheHeldRun(testing::TmuxSession& tmux, testing::PaneScreen* last = nullptr);

/// Brings the run of process `pid` in `tmux`, its result file `file`, to `stage` and holds it
/// there, as the run tells `seam`; false when it does not get there. Past the prompt, the run must
/// have taken its reply; for kPhase, with the printer echo switched on at the prompt into
/// `printer`, which only that stage needs; for kAwaitingReader, `file` is one without a reader.
bool HoldAtStage(RunStage stage, testing::TmuxSession& tmux, HeldResultFile& file,
                 const WaitSeam& seam, int pid, const PhaseHold* printer = nullptr);

/// The printer's stream of a whole run of `program` in a terminal, asked for `reply` places with
/// the echo switched on at the prompt: the reply and its line end, then a glyph and a line end for
/// each spinner step and each done mark, then what the console shows after the phases. Made once
/// for each program and reply; empty when the run could not be made.
const std::string& WholePrinterEcho(const std::string& program, const std::string& reply);

/// Where in `echo` (a WholePrinterEcho) the echo is to wait so that the run is held in `phase`
/// (1 to 4): at its first spinner step (its second in phase 1) when the stream to the phase's end
/// fits the pipe's room, where the hold is exact; else, in a long run, at the step in the middle of
/// the phase, at least a room's worth of bytes after its first, so that the hold's slack (see
/// LetThrough) keeps it inside the phase, with the phase's threads at work. 0 when the stream has
/// no such place.
std::size_t HoldingPlace(const std::string& echo, int phase);

/// A run held inside one of its four phases by its printer echo: prn.txt is a FIFO that lets
/// through the echo's stream up to the holding place of the phase and no more, so the echo waits
/// for room there however fast the run computes. The run must switch the echo on at the prompt
/// (Ctrl+P) before the reply it was made for.
class PhaseHold {
 public:
  /// prn.txt in `folder` for a run of `program` asked for `reply` places, to be held in `phase`;
  /// the run tells `seam` where it waits.
  PhaseHold(const std::string& folder, const std::string& program, const std::string& reply,
            int phase, const WaitSeam& seam);

  /// Whether the FIFO is ready to hold the run in its phase.
  bool ready() const { return ready_; }
  /// Whether the run waits for room at its hold: what the hold lets through has been taken and the
  /// run has told the seam that it waits.
  bool Holding() const { return ready_ && printer_.HeldAtTheLetThrough(seam_); }
  /// Lets the echo write on, to its end.
  void Release() { printer_.Release(); }

 private:
  const WaitSeam& seam_;
  HeldResultFile printer_;
  bool ready_ = false;
};

/// Whether the shell's report of the latest exit status ("EXITn=status") stands on a row of its
/// own, with nothing the program wrote left on it: the program gave the terminal back with the
/// cursor below its rows.
bool ShellReportsOnAFreshRow(const testing::PaneScreen& screen);

}  // namespace zelmar::testing
