#include "platform/posix/wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zelmar {

namespace {

// Both ends non-blocking and closed on exec. pipe2 is not in every POSIX system; without it the
// flags are set after the pipe exists (the program starts no other program meanwhile).
bool OpenNonBlockingPipe(int (&fds)[2]) {
#ifdef ZELMAR_HAVE_PIPE2
  return pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0;
#else
  if (pipe(fds) != 0) return false;
  for (const int fd : fds) {
    const int status_flags = fcntl(fd, F_GETFL);
    if (status_flags < 0 || fcntl(fd, F_SETFL, status_flags | O_NONBLOCK) != 0 ||
        fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
      close(fds[0]);
      close(fds[1]);
      return false;
    }
  }
  return true;
#endif
}

}  // namespace

bool WakePipe::Open() {
  if (read_fd_.load() >= 0) return true;
  int fds[2];
  if (!OpenNonBlockingPipe(fds)) return false;
  write_fd_.store(fds[1]);
  read_fd_.store(fds[0]);
  return true;
}

void WakePipe::Close() {
  const int r = read_fd_.exchange(-1);
  const int w = write_fd_.exchange(-1);
  if (r >= 0) close(r);
  if (w >= 0) close(w);
}

void WakePipe::Wake() const {
  const int fd = write_fd_.load();
  if (fd < 0) return;
  const int saved_errno = errno;
  const char byte = 1;
  // EAGAIN means the pipe is full, which wakes the reader just as well.
  while (write(fd, &byte, 1) < 0 && errno == EINTR) {
  }
  errno = saved_errno;
}

void WakePipe::Drain() const {
  const int fd = read_fd_.load();
  if (fd < 0) return;
  char bytes[64];
  for (;;) {
    const ssize_t n = read(fd, bytes, sizeof bytes);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    return;
  }
}

WakePipe& ProcessWakePipe() {
  static WakePipe pipe;
  return pipe;
}

}  // namespace zelmar
