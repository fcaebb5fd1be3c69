#include "platform/posix/fd_sink.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace zelmar {

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd writable{fd, POLLOUT, 0};
      poll(&writable, 1, -1);
      continue;
    }
    // A write of nothing with bytes left cannot make progress: the device is full.
    return n < 0 ? errno : ENOSPC;
  }
  return 0;
}

int FdSink::Write(std::string_view bytes) { return WriteAll(fd_, bytes); }

}  // namespace zelmar
