/*
 * Takes the count from the Threads line of /proc/self/status on Linux; a failed step there, or
 * another system, gives -1.
 */
#include "platform/posix/live_threads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace zelmar {

int LiveThreadCount() {
#ifdef __linux__
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char status[4096];
  // One byte is kept back for the terminator that strstr and strtol need.
  const ssize_t size = read(fd, status, sizeof status - 1);
  close(fd);
  if (size <= 0) return -1;
  status[size] = '\0';
  // The newline ties the match to the start of a line.
  const char* line = std::strstr(status, "\nThreads:");
  if (line == nullptr) return -1;
  char* end = nullptr;
  const long count = std::strtol(line + std::strlen("\nThreads:"), &end, 10);
  return end != line + std::strlen("\nThreads:") && count > 0 ? static_cast<int>(count) : -1;
#else
  return -1;
#endif
}

}  // namespace zelmar
