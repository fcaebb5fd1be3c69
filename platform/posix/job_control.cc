/*
 * Compares the terminal's foreground process group with the caller's.
 */
#include "platform/posix/job_control.h"

#include <unistd.h>

namespace zelmar {

bool InForeground(int fd) {
  const pid_t foreground = tcgetpgrp(fd);
  // A failed tcgetpgrp gives -1, which counts as foreground.
  return foreground < 0 || foreground == getpgrp();
}

}  // namespace zelmar
