/*
 * Appends printer output through one descriptor, opened on first use and kept until destruction.
 */
#include "platform/posix/printer_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/fd_sink.h"

namespace zelmar {

PrinterFile::~PrinterFile() {
  if (fd_ >= 0) close(fd_);
}

int PrinterFile::Write(std::string_view bytes) {
  // A failed open leaves `fd_` negative, so the next Write tries again.
  while (fd_ < 0) {
    fd_ = open("prn.txt", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EINTR) return errno;
  }
  return WriteAll(fd_, bytes);
}

}  // namespace zelmar
