#include "platform/posix/terminal_keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string_view>
#include <system_error>

#include "platform/posix/job_control.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/signals.h"
#include "platform/posix/test_seam.h"

namespace zelmar {

namespace {
// Without a wake pipe the reader looks for the end of the run this often.
constexpr int kPollWithoutWakeMilliseconds = 100;
// In the background the reader looks this often whether the terminal has been handed back.
constexpr int kForegroundLookMilliseconds = 50;
// Reads in the foreground that find nothing though the terminal reported input, or fail: a
// hang-up that is not reported as such after this many in a row.
constexpr int kEmptyReadsAtHangUp = 3;

// The terminal of `fd` opened again, non-blocking, if its name leads to that same terminal; else
// `fd` itself.
int OpenAgainWithoutWaiting(int fd) {
  char path[256];
  struct stat terminal {};
  if (ttyname_r(fd, path, sizeof path) != 0 || fstat(fd, &terminal) != 0) return fd;
  const int again = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (again < 0) return fd;
  struct stat opened {};
  if (fstat(again, &opened) != 0 || !S_ISCHR(opened.st_mode) ||
      opened.st_rdev != terminal.st_rdev) {
    close(again);
    return fd;
  }
  return again;
}
}  // namespace

TerminalKeyboard::TerminalKeyboard(int fd, RequestFlags& flags, const WakePipe& wake,
                                   TerminalGuard& guard, std::function<void()> on_resume)
    : PosixKeyboard(flags, wake, std::move(on_resume)),
      fd_(fd),
      guard_(guard),
      read_fd_(OpenAgainWithoutWaiting(fd)),
      // Started in the background (`program &`): the keys are the foreground job's until the
      // terminal is handed over.
      in_background_(!InForeground(fd)) {}

TerminalKeyboard::~TerminalKeyboard() {
  Stop();
  if (read_fd_ != fd_) close(read_fd_);
}

void TerminalKeyboard::Start() {
  // The reader takes no signal sent to the process: their handlers run on the thread that draws
  // the screen, so that nothing is drawn after a crash handler has given the terminal back. The
  // handlers wake the reader through the wake pipe. The reader inherits the mask set here, so that
  // no signal reaches it before it could block them itself; this thread's own is then put back.
  sigset_t previous;
  pthread_sigmask(SIG_SETMASK, nullptr, &previous);
  KeepProcessSignalsOffThisThread();
  try {
    reader_ = std::thread([this] { ReaderLoop(); });
  } catch (const std::system_error&) {
    // No thread to be had (a thread or address-space limit): the waits below read the keys
    // themselves, and Ctrl+C still breaks through its signal.
  } catch (const std::bad_alloc&) {
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void TerminalKeyboard::Stop() {
  stopping_.store(true);
  wake_.Wake();
  if (reader_.joinable()) reader_.join();
}

void TerminalKeyboard::ReaderLoop() {
  while (!stopping_.load() && ReadOnce()) {
  }
  // A terminal's input ends only when it hangs up: the run ends as SIGHUP would end it, also
  // when that signal is ignored and the program waits for something other than a key.
  if (!stopping_.load()) flags_.Terminate(128 + SIGHUP);
  const std::lock_guard lock(mutex_);
  end_of_input_ = true;
  changed_.notify_all();
}

bool TerminalKeyboard::ReadOnce() {
  // In the background the keys are not read (they are the foreground job's); only the terminal's
  // hang-up, which poll reports whatever events are asked for, and the return to the foreground,
  // looked for at each timeout, are waited for.
  const short key_events = in_background_ ? 0 : POLLIN;
  pollfd fds[2] = {{read_fd_, key_events, 0}, {wake_.read_fd(), POLLIN, 0}};
  const bool have_wake = fds[1].fd >= 0;
  const int timeout = in_background_ ? kForegroundLookMilliseconds
                      : have_wake    ? -1
                                     : kPollWithoutWakeMilliseconds;
  const int ready = poll(fds, have_wake ? 2 : 1, timeout);
  if (ready < 0 && errno != EINTR) return false;
  const bool woken = have_wake && ready > 0 && fds[1].revents != 0;
  if (woken) {
    wake_.Drain();
    // A signal recorded something: let a waiting ReadKey or WaitForPauseEnd look.
    const std::lock_guard lock(mutex_);
    changed_.notify_all();
  }
  if (stopping_.load()) return false;
  // A wake-up may be SIGCONT after `bg` or `fg`; without a wake pipe every look is a chance.
  if (in_background_ || woken || !have_wake) LookAtForeground();
  if (ready <= 0) return true;
  return fds[0].revents == 0 || ReadAvailable(fds[0].revents);
}

void TerminalKeyboard::LookAtForeground() {
  const bool background = !InForeground(fd_);
  if (in_background_ && !background) {
    // Handed the terminal, with or without SIGCONT: the keys are ours again at once, and the
    // program's thread shows the whole screen at its next break check or wait.
    guard_.ReenterKeyMode();
    flags_.NoteResumed();
    const std::lock_guard lock(mutex_);
    changed_.notify_all();
  }
  in_background_ = background;
}

void TerminalKeyboard::WaitForChange(std::unique_lock<std::mutex>& lock) {
  if (reader_.joinable()) {
    changed_.wait(lock);
    return;
  }
  lock.unlock();
  const bool more = ReadOnce();
  lock.lock();
  if (!more) end_of_input_ = true;
}

bool TerminalKeyboard::ReadAvailable(short events) {
  unsigned discards_before = 0;
  {
    const std::lock_guard lock(mutex_);
    discards_before = discards_;
  }
  char bytes[256];
  const ssize_t n = read(read_fd_, bytes, sizeof bytes);
  if (n < 0 && errno == EIO) {
    if (!InForeground(fd_)) {
      // A read from the background: the keys belong to the foreground job.
      in_background_ = true;
      NoteForTrial(SeamEvent::kKeysLeftToForeground);
      return true;
    }
    // In the foreground by now: brought there between the read and this look (`fg`), and the
    // next read takes the keys; or hung up, which the terminal reports as such or repeats.
    if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) return false;
    return ++empty_reads_ < kEmptyReadsAtHangUp;
  }
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) {
    // Nothing to read: a Discard emptied the terminal's queue in between, or it has hung up.
    if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) return false;
    return ++empty_reads_ < kEmptyReadsAtHangUp;
  }
  empty_reads_ = 0;
  const std::lock_guard lock(mutex_);
  if (discards_ == discards_before) {
    router_.Route(std::string_view(bytes, static_cast<std::size_t>(n)), MonotonicMilliseconds(),
                  flags_, type_ahead_);
  }
  NoteForTrial(SeamEvent::kKeysRead);
  changed_.notify_all();
  return true;
}

void TerminalKeyboard::WaitForPauseEnd() {
  std::unique_lock lock(mutex_);
  for (;;) {
    TakeBackTerminal();
    if (!flags_.PauseInForce() || flags_.BreakOrTerminatePending()) return;
    if (end_of_input_) {
      // No key can end the pause any more.
      flags_.EndPause();
      return;
    }
    NoteForTrial(SeamEvent::kWaitInPause);
    WaitForChange(lock);
  }
}

Key TerminalKeyboard::ReadKey() {
  std::unique_lock lock(mutex_);
  for (;;) {
    TakeBackTerminal();
    if (flags_.HasKeyRequests()) return Key{Key::Kind::kRequest, 0};
    if (!type_ahead_.empty()) {
      return Key{Key::Kind::kByte, type_ahead_.Pop()};
    }
    if (end_of_input_) return Key{Key::Kind::kEndOfInput, 0};
    NoteForTrial(SeamEvent::kWaitForKey);
    WaitForChange(lock);
  }
}

void TerminalKeyboard::Discard() {
  const std::lock_guard lock(mutex_);
  type_ahead_.Clear();
  router_ = KeyRouter();
  ++discards_;
  if (InForeground(fd_)) tcflush(fd_, TCIFLUSH);
  NoteForTrial(SeamEvent::kKeyboardEmptied);
  flags_.DiscardKeyRequests();
}

}  // namespace zelmar
