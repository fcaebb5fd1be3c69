#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/file_system.h"

namespace zelmar {

/// The result file: every failure ends the run with the message of the failure table, except a
/// wait (for a FIFO's reader, for room in it) that a break or a request to end cut short: that
/// request is acted upon at once by `break_check`. A file that is not closed by Close (a break or
/// a fatal error unwinding) is closed by the destructor with what had been written to it.
class ResultFile {
 public:
  /// Creates or truncates `dos_path`.
  ResultFile(FileSystem& files, std::string_view dos_path, std::function<void()> break_check);

  void Write(std::string_view bytes);
  void Close();

 private:
  /// Acts on the request that ended a wait, if `error` says one did.
  void ActOnEndedWait(int error) const;

  std::function<void()> break_check_;
  std::unique_ptr<OutputFile> file_;
};

}  // namespace zelmar
