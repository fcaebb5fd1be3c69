#pragma once

#include <functional>

#include "platform/keyboard.h"
#include "platform/posix/wake_pipe.h"
#include "platform/terminal/request_flags.h"

namespace zelmar {

/// What both keyboards share: the requests come from the process's flags, and a process that was
/// continued after a stop takes its terminal back (`on_resume`) at the next break check or wait,
/// on the program's own thread.
class PosixKeyboard : public Keyboard {
 public:
  PosixKeyboard(RequestFlags& flags, const WakePipe& wake, std::function<void()> on_resume)
      : flags_(flags), wake_(wake), on_resume_(std::move(on_resume)) {}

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
  /// Takes the terminal back if the process was continued since the last look.
  void TakeBackTerminal() {
    if (flags_.TakeResumed() && on_resume_) on_resume_();
  }

  RequestFlags& flags_;
  const WakePipe& wake_;

 private:
  std::function<void()> on_resume_;
};

}  // namespace zelmar
