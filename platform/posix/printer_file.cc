/*
 * Appends output through one descriptor, kept from the first successful open until destruction.
 */
#include "platform/posix/printer_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/shared_folder.h"

namespace zelmar {

PrinterFile::~PrinterFile() {
  if (fd_ >= 0) close(fd_);
}

int PrinterFile::Write(std::string_view bytes) {
  if (fd_ < 0) {
    fd_ = OpenForOutput(wait_, "prn.txt", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    // A failed open leaves fd_ negative, so the next Write tries again.
    if (fd_ < 0) return errno;
  }
  return wait_.Write(fd_, bytes);
}

}  // namespace zelmar
