#include "platform/posix/terminal_guard.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/posix/fd_sink.h"
#include "platform/posix/job_control.h"
#include "platform/terminal/terminal_sequences.h"

namespace zelmar {

namespace {

// Written before the flags that publish them; the signal path reads only what a flag publishes.
struct GuardState {
  termios saved{};
  termios key_mode{};
  std::atomic<int> input_fd{-1};   // >= 0 while the saved modes are to be given back
  std::atomic<int> output_fd{-1};  // >= 0 while a screen is drawn
  std::atomic<int> last_row{0};
};

GuardState& State() {
  static GuardState state;
  return state;
}

termios KeyReadingMode(termios mode) {
  mode.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
  // The signal keys stay (Ctrl+C, Ctrl+Z, Ctrl+\), but their signals must not throw away
  // screen output that is on its way.
  mode.c_lflag |= ISIG | NOFLSH;
  mode.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR);
  mode.c_cc[VMIN] = 0;
  mode.c_cc[VTIME] = 0;
  return mode;
}

}  // namespace

TerminalGuard::~TerminalGuard() { RestoreModes(); }

bool TerminalGuard::EnterKeyMode(int input_fd) {
  GuardState& state = State();
  if (tcgetattr(input_fd, &state.saved) != 0) return false;
  state.key_mode = KeyReadingMode(state.saved);
  state.input_fd.store(input_fd);
  // Started in the background, the program takes the keyboard once it is brought to the
  // foreground (ReenterKeyMode, on SIGCONT).
  if (!InForeground(input_fd)) return true;
  return tcsetattr(input_fd, TCSANOW, &state.key_mode) == 0;
}

void TerminalGuard::ReenterKeyMode() {
  GuardState& state = State();
  const int fd = state.input_fd.load();
  if (fd < 0 || !InForeground(fd)) return;
  tcsetattr(fd, TCSANOW, &state.key_mode);
}

void TerminalGuard::NoteScreen(int output_fd) { State().output_fd.store(output_fd); }

void TerminalGuard::ForgetScreen() { State().output_fd.store(-1); }

std::atomic<int>& TerminalGuard::last_row() { return State().last_row; }

void TerminalGuard::RestoreModes() {
  GuardState& state = State();
  const int fd = state.input_fd.exchange(-1);
  // In the background the terminal is another's, and has the modes its stop gave back.
  if (fd < 0 || !InForeground(fd)) return;
  // The wait for the output to drain may be interrupted by a signal, which restarts nothing.
  while (tcsetattr(fd, TCSADRAIN, &state.saved) != 0 && errno == EINTR) {
  }
}

void RestoreTerminalFromSignal() {
  GuardState& state = State();
  const int saved_errno = errno;
  if (const int fd = state.input_fd.load(); fd >= 0 && InForeground(fd)) {
    tcsetattr(fd, TCSANOW, &state.saved);
  }
  if (const int fd = state.output_fd.load(); fd >= 0 && InForeground(fd)) {
    // Only in the foreground: in the background the screen is the shell's.
    // CAN: ends any control sequence that the interrupted output left half-written, so that the
    // terminal reads the leave sequence from its start.
    WriteAll(fd, "\x18");
    char leave[kLeaveSequenceCapacity];
    WriteAll(fd, std::string_view(leave, WriteLeaveSequence(state.last_row.load(), leave)));
  }
  errno = saved_errno;
}

}  // namespace zelmar
