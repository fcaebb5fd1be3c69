#pragma once

#include <atomic>

namespace zelmar {

/// Puts the terminal into the modes a run needs and gives it back on every way out: RestoreModes,
/// or else the destructor, on the normal ones; RestoreTerminalFromSignal on the crash and stop
/// signals and at exit. The state lives in the process (one terminal per process), so that the
/// signal path can give the terminal back with async-signal-safe calls prepared here.
class TerminalGuard {
 public:
  TerminalGuard() = default;
  /// Gives back the saved modes if RestoreModes has not.
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

  /// Saves the modes of the terminal on `input_fd` and switches it to key reading: no canonical
  /// mode, no echo, no flow control (Ctrl+S arrives as a key), reads that return at once; the
  /// signal keys still raise their signals, without flushing the terminal's queues. False when
  /// `input_fd` is not a terminal.
  bool EnterKeyMode(int input_fd);
  /// Switches to key reading again (the process was continued after a stop), if the process is
  /// in the terminal's foreground.
  void ReenterKeyMode();
  /// The screen is drawn on `output_fd`: on a signal's way out it gets the leave sequence, with
  /// the cursor below `last_row()`.
  void NoteScreen(int output_fd);
  /// The renderer has given the screen back itself.
  void ForgetScreen();
  /// The lowest row of the screen that holds anything, kept by the renderer.
  std::atomic<int>& last_row();
  /// Gives back the saved modes, once output has drained. Does nothing the second time.
  void RestoreModes();
};

/// Gives back the saved modes and, when a screen is drawn, the leave sequence. Async-signal-safe;
/// for the crash and stop signals.
void RestoreTerminalFromSignal();

}  // namespace zelmar
