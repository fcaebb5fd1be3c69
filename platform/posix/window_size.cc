/*
 * Asks the terminal driver for the size; a failed ioctl gives 0 and 0.
 */
#include "platform/posix/window_size.h"

#include <sys/ioctl.h>

namespace zelmar {

WindowSize TerminalWindowSize(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return {};
  return WindowSize{size.ws_row, size.ws_col};
}

}  // namespace zelmar
