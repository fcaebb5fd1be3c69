#pragma once

#include "platform/file_system.h"
#include "platform/posix/output_wait.h"

namespace zelmar {

/// The printer stream: the file "prn.txt" in the working directory, opened for appending at the
/// first Write and written unbuffered, so it holds every character the moment it is echoed. A
/// FIFO's reader, and room in it, are waited for through `wait`. In a shared folder another
/// user's link, FIFO or file is refused with EACCES (OpenForOutput).
class PrinterFile final : public Printer {
 public:
  explicit PrinterFile(OutputWait wait = OutputWait()) : wait_(std::move(wait)) {}
  ~PrinterFile() override;
  int Write(std::string_view bytes) override;

 private:
  OutputWait wait_;
  int fd_ = -1;
};

}  // namespace zelmar
