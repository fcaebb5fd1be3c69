#include "platform/posix/test_seam.h"

#ifdef ZELMAR_TEST_SEAM
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#endif

namespace zelmar {

#ifdef ZELMAR_TEST_SEAM

namespace {

// The descriptor named in the environment, looked up once; -1 when there is none.
int TrialDescriptor() {
  static const int fd = [] {
    const char* const named = std::getenv("ZELMAR_TEST_WAIT_FD");
    if (named == nullptr || *named == '\0') return -1;
    char* end = nullptr;
    const long value = std::strtol(named, &end, 10);
    return *end == '\0' && value > 2 && value < 1024 ? static_cast<int>(value) : -1;
  }();
  return fd;
}

}  // namespace

void NoteForTrial(SeamEvent event) noexcept {
  const int fd = TrialDescriptor();
  if (fd < 0) return;
  const char byte = static_cast<char>(event);
  const int saved_errno = errno;
  // The byte is the whole message: a write that fails (the trial has gone) is dropped.
  while (write(fd, &byte, 1) < 0 && errno == EINTR) {
  }
  errno = saved_errno;
}

#else

void NoteForTrial(SeamEvent) noexcept {}

#endif

void NoteWaitForRoom(int fd) noexcept {
  NoteForTrial(fd <= 2 ? SeamEvent::kWaitForStandardRoom : SeamEvent::kWaitForRoom);
}

}  // namespace zelmar
