#pragma once

#include <functional>

#include "platform/keyboard.h"
#include "platform/posix/wake_pipe.h"
#include "platform/terminal/request_flags.h"

namespace zelmar {

/// What both keyboards share: the requests come from the process's flags, and a process that was
/// continued after a stop, or whose terminal window changed its size, takes its terminal back
/// and shows the screen again (`on_resume`) at the next break check or wait, on the program's
/// own thread.
class PosixKeyboard : public Keyboard {
 public:
  PosixKeyboard(RequestFlags& flags, const WakePipe& wake, std::function<void()> on_resume)
      : Keyboard(flags.pending_flag()),
        flags_(flags),
        wake_(wake),
        on_resume_(std::move(on_resume)) {}

  KeyRequests TakeRequests() final {
    if (!flags_.AnyPending()) [[likely]]
      return {};
    TakeBackTerminal();
    return flags_.Take();
  }
  int TakeOutputError() final { return flags_.TakeOutputError(); }
  /// Ends the reading of keys; nothing is read after it.
  virtual void Stop() {}

 protected:
  /// Takes the terminal back if the process was continued or the window changed since the last
  /// look.
  void TakeBackTerminal() {
    const bool resumed = flags_.TakeResumed();
    const bool window_changed = flags_.TakeWindowChanged();
    if ((resumed || window_changed) && on_resume_) on_resume_();
  }

  RequestFlags& flags_;
  const WakePipe& wake_;

 private:
  std::function<void()> on_resume_;
};

}  // namespace zelmar
