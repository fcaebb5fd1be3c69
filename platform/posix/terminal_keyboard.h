#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/posix/posix_keyboard.h"
#include "platform/posix/terminal_guard.h"
#include "platform/terminal/key_router.h"
#include "platform/terminal/type_ahead.h"

namespace zelmar {

/// The keyboard of a terminal in key-reading mode. A reader thread takes the keys as they are
/// pressed, while the program computes: the request keys into the flags, the others into the
/// type-ahead buffer (see KeyRouter). It also wakes the waits below when a signal arrives. When no
/// thread can be made, the waits read the keys themselves (the keys pressed while the program
/// computes are then seen at its next wait, but for Ctrl+C, whose signal still breaks).
///
/// In the terminal's background the reader watches the terminal's foreground process group a few
/// times a second: a shell may hand the terminal back to a job that is running without
/// continuing it (no SIGCONT comes). Once the process is in the foreground again the reader puts
/// the terminal into key reading through `guard` at once, whatever the program's own thread is
/// waiting for, and asks that thread to show the whole screen again (as after SIGCONT).
class TerminalKeyboard final : public PosixKeyboard {
 public:
  TerminalKeyboard(int fd, RequestFlags& flags, const WakePipe& wake, TerminalGuard& guard,
                   std::function<void()> on_resume);
  ~TerminalKeyboard() override;

  /// Starts the reader thread, if one can be made.
  void Start();
  void Stop() override;

  void WaitForPauseEnd() override;
  /// A request (a pause in force included) comes before the keys typed ahead.
  Key ReadKey() override;
  bool IsInteractive() const override { return true; }
  void Discard() override;

 private:
  void ReaderLoop();
  /// Waits for keys or a wake-up and reads what came; false once the input has ended or the
  /// reading is to stop.
  bool ReadOnce();
  /// Waits until the reader has changed something, or, without a reader, reads once itself.
  void WaitForChange(std::unique_lock<std::mutex>& lock);
  /// Reads what the terminal has; false once the input has ended.
  bool ReadAvailable(short events);
  /// Looks whether the process is in the terminal's foreground; coming back there, takes the
  /// keyboard and asks for the screen to be shown again.
  void LookAtForeground();

  int fd_;
  TerminalGuard& guard_;
  /// The same terminal opened once more, for reading without ever waiting in the read, or `fd_`
  /// where it cannot be: a read that found the keys gone to the shell (the program brought to the
  /// foreground in between, the terminal still in the shell's modes) would wait for a line, and
  /// no wake-up would reach the reader. Standard input is the shell's too, so its own flags stay.
  int read_fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  TypeAhead type_ahead_;
  KeyRouter router_;
  bool end_of_input_ = false;
  /// Counts the Discard calls; keys of a read that a Discard overtook are dropped.
  unsigned discards_ = 0;
  int empty_reads_ = 0;
  /// The reader found the process in the terminal's background: it reads no keys and watches
  /// for the return to the foreground.
  bool in_background_ = false;
  std::atomic<bool> stopping_{false};
  std::thread reader_;
};

}  // namespace zelmar
