#pragma once

#include <memory>
#include <string_view>

namespace zelmar {

/// A file open for output. Failures come back as the system's error number (0 for success); the
/// console layer turns them into messages, so the fakes can fail any operation with any number.
/// These numbers cross the boundary on purpose: the message for one depends on the stage of the
/// result file (console/file_errors.h), which only the console knows.
class OutputFile {
 public:
  /// Closes the file if Close has not, keeping what was written and ignoring failures.
  virtual ~OutputFile() = default;
  /// Appends `bytes`. An implementation may buffer.
  virtual int Write(std::string_view bytes) = 0;
  /// Puts everything written on the medium and closes the file.
  virtual int Close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /// Creates `dos_path` ("c:\pi.txt"), or truncates it if it exists, for output. On success
  /// `file` holds it and the result is 0; otherwise the error number.
  virtual int Create(std::string_view dos_path, std::unique_ptr<OutputFile>& file) = 0;
};

/// The standard printer stream, which receives the console's copy while the printer echo is on.
class Printer {
 public:
  virtual ~Printer() = default;
  /// Sends `bytes`; opens the stream the first time. 0 or the system's error number.
  virtual int Write(std::string_view bytes) = 0;
};

}  // namespace zelmar
