#pragma once

#include <memory>
#include <string_view>

#include "platform/file_system.h"

namespace zelmar {

/// The result file: every failure ends the run with the message of the failure table. A file
/// that is not closed by Close (a break or a fatal error unwinding) is closed by the destructor
/// with what had been written to it.
class ResultFile {
 public:
  /// Creates or truncates `dos_path`.
  ResultFile(FileSystem& files, std::string_view dos_path);

  void Write(std::string_view bytes);
  void Close();

 private:
  std::unique_ptr<OutputFile> file_;
};

}  // namespace zelmar
