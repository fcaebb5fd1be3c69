/*
 * Hands out input bytes singly from a block that Fill replaces once it is used up; pending
 * requests go ahead of buffered bytes.
 */
#include "platform/posix/stream_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace zelmar {

Key StreamKeyboard::ReadKey() {
  for (;;) {
    TakeBackTerminal();
    if (flags_.HasKeyRequests()) return Key{Key::Kind::kRequest, 0};
    if (next_ < end_) return Key{Key::Kind::kByte, static_cast<unsigned char>(buffer_[next_++])};
    if (end_of_input_) return Key{Key::Kind::kEndOfInput, 0};
    end_of_input_ = !Fill();
  }
}

bool StreamKeyboard::Fill() {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_.read_fd(), POLLIN, 0}};
  const int ready = poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
  if (ready < 0) return errno == EINTR || errno == EAGAIN;
  // When both are ready the wake goes first, and the input stays unread for the next Fill.
  if (fds[1].fd >= 0 && fds[1].revents != 0) {
    wake_.Drain();
    return true;  // the caller looks at the requests first
  }
  const ssize_t n = read(fd_, buffer_, sizeof buffer_);
  if (n > 0) {
    next_ = 0;
    end_ = static_cast<std::size_t>(n);
    return true;
  }
  // Zero bytes, or an error other than these two, ends the input for good.
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

}  // namespace zelmar
