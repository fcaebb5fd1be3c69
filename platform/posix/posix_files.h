#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/posix/output_wait.h"

namespace zelmar {

/// Drive C: is the working directory: "c:\pi.txt" is "pi.txt" there. The drive letter and the
/// names are taken case-insensitively (the Unix names are lower case) and backslashes separate
/// folders. No value for a path on another drive.
std::optional<std::string> UnixPathFor(std::string_view dos_path);

/// The file system of drive C:. Files are created with mode 0666 less the umask, or, when they
/// exist, locked exclusively without waiting and only then truncated: EBUSY, and the file left as
/// it was, when another process holds the lock. Writes are buffered; every failure comes back as
/// its error number. A FIFO is opened as it is: its reader, and room in it, are waited for
/// through `wait`. In a shared folder (sticky and writable by all) another user's link, FIFO or
/// file is refused with EACCES (OpenForOutput).
class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(OutputWait wait = OutputWait()) : wait_(std::move(wait)) {}
  int Create(std::string_view dos_path, std::unique_ptr<OutputFile>& file) override;

 private:
  OutputWait wait_;
};

}  // namespace zelmar
