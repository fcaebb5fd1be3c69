#pragma once

#include <atomic>

#include "platform/keyboard.h"

namespace zelmar {

/// The requests recorded as keys are pressed or signals arrive, for the next break check. Every
/// Raise/Note call is async-signal-safe (lock-free atomics only), so the signal handlers and the
/// key reader thread record here, and Take costs one atomic load when nothing is pending.
class RequestFlags {
 public:
  void RaiseBreak();
  void TogglePrintEcho();
  void BeginPause();
  /// Ends a pause in force; false when none was.
  bool EndPause();
  bool PauseInForce() const { return pause_.load(); }
  /// The run must end with `exit_status`; the first such request wins and stays in force.
  void Terminate(int exit_status);
  int terminate_status() const { return terminate_status_.load(); }
  /// Writing the screen failed with `error`; the first such failure is kept.
  void FailOutput(int error);
  /// The failure FailOutput recorded, once, without taking the other requests; 0 when none.
  int TakeOutputError() { return output_error_.exchange(0); }
  /// The process was continued after a stop: the terminal must be taken back.
  void NoteResumed();
  /// The terminal's window has changed its size: the screen must be shown again.
  void NoteWindowChanged();

  /// Whether Take, TakeResumed or TakeWindowChanged has anything to report.
  bool AnyPending() const { return pending_.load(); }
  /// The flag that AnyPending reads, for a look without a call.
  const std::atomic<bool>& pending_flag() const { return pending_; }
  /// Whether a break check has something to act on (a pause in force counts).
  bool HasKeyRequests() const;
  /// Whether a break or terminate request is waiting; either ends a pause's wait.
  bool BreakOrTerminatePending() const { return break_.load() || terminate_status_.load() != 0; }
  /// The requests since the last call; break and echo are cleared, a pause and a terminate
  /// request stay in force.
  KeyRequests Take();
  /// True once after each NoteResumed.
  bool TakeResumed() { return resumed_.exchange(false); }
  /// True once after each NoteWindowChanged.
  bool TakeWindowChanged() { return window_changed_.exchange(false); }
  /// Forgets the break, pause and print-echo keys typed ahead (not a terminate request).
  void DiscardKeyRequests();

 private:
  static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

  std::atomic<bool> pending_{false};
  std::atomic<bool> break_{false};
  std::atomic<bool> pause_{false};
  std::atomic<int> echo_toggles_{0};
  std::atomic<int> terminate_status_{0};
  std::atomic<int> output_error_{0};
  std::atomic<bool> resumed_{false};
  std::atomic<bool> window_changed_{false};
};

/// The process's one set of flags, which the signal handlers reach.
RequestFlags& ProcessRequestFlags();

}  // namespace zelmar
