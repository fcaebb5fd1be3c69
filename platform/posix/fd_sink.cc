#include "platform/posix/fd_sink.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/job_control.h"
#include "platform/terminal/request_flags.h"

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

int TerminalSink::Write(std::string_view bytes) {
  // The stops are held off from the look to the end of the write: Ctrl+Z during the write takes
  // effect once the write is done, while the terminal is still the program's, so that no part of
  // the write comes out once the shell has the screen again (after `bg` the next write looks
  // and draws nothing). The stop for background output is held off too.
  sigset_t background_output, previous;
  sigemptyset(&background_output);
  sigaddset(&background_output, SIGTTOU);
  sigaddset(&background_output, SIGTSTP);
  pthread_sigmask(SIG_BLOCK, &background_output, &previous);
  int error = 0;
  if (!InForeground(fd_)) {
    // The shell owns the screen: its job line and prompt stay.
    dropped_ = true;
  } else {
    if (dropped_) {
      // Back in the foreground, though perhaps without SIGCONT (the keyboard may not be a
      // terminal to watch): the next break check or wait shows the whole screen.
      dropped_ = false;
      ProcessRequestFlags().NoteResumed();
    }
    error = wait_.Write(fd_, bytes);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return error;
}

}  // namespace zelmar
