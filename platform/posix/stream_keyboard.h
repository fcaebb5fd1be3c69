#pragma once

#include <cstddef>

#include "platform/posix/posix_keyboard.h"

namespace zelmar {

/// The keyboard when standard input is not a terminal: the keys are the bytes of the input, read
/// in blocks, and the input's end is the end of the keys. Only SIGINT raises a break; a wait for
/// input wakes when a signal arrives.
class StreamKeyboard final : public PosixKeyboard {
 public:
  StreamKeyboard(int fd, RequestFlags& flags, const WakePipe& wake, std::function<void()> on_resume)
      : PosixKeyboard(flags, wake, std::move(on_resume)), fd_(fd) {}

  /// No key can end a pause here; one in force is ended.
  void WaitForPauseEnd() override { flags_.EndPause(); }
  Key ReadKey() override;
  bool IsInteractive() const override { return false; }
  /// The input is a record, not keys typed ahead: only the pending requests are forgotten.
  void Discard() override { flags_.DiscardKeyRequests(); }

 private:
  /// Waits for input or a signal; false when the input has ended.
  bool Fill();

  int fd_;
  char buffer_[4096];
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  bool end_of_input_ = false;
};

}  // namespace zelmar
