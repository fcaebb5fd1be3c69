#pragma once

#include "platform/file_system.h"

namespace zelmar {

/// The printer stream: the file "prn.txt" in the working directory, opened for appending at the
/// first Write and written unbuffered, so it holds every character the moment it is echoed.
class PrinterFile final : public Printer {
 public:
  ~PrinterFile() override;
  int Write(std::string_view bytes) override;

 private:
  int fd_ = -1;
};

}  // namespace zelmar
