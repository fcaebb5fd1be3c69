/*
 * Judges by the terminal's foreground process group and, in the background, its TOSTOP flag.
 */
#include "platform/posix/job_control.h"

#include <termios.h>
#include <unistd.h>

namespace zelmar {

bool InForeground(int fd) {
  const pid_t foreground = tcgetpgrp(fd);
  return foreground < 0 || foreground == getpgrp();
}

bool TerminalLetsWrite(int fd) {
  if (InForeground(fd)) return true;
  termios modes{};
  // A failed tcgetattr counts as output not let through.
  return tcgetattr(fd, &modes) == 0 && (modes.c_lflag & TOSTOP) == 0;
}

}  // namespace zelmar
