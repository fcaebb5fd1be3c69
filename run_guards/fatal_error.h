#pragma once

#include <exception>

namespace zelmar {

/// Where in the program a failing operation stands; the fatal-error report shows it as the
/// address XXXX:XXXX. Taken as a default argument, so it names the caller's line.
struct CodeLocation {
  const char* file = "";
  int line = 0;

  static constexpr CodeLocation Here(const char* file = __builtin_FILE(),
                                     int line = __builtin_LINE()) {
    return CodeLocation{file, line};
  }
};

/// The message texts of the failure table.
namespace message {
inline constexpr const char* kOverflow = "Overflow";
inline constexpr const char* kSubscriptOutOfRange = "Subscript out of range";
inline constexpr const char* kOutOfMemory = "Out of memory";
inline constexpr const char* kDivisionByZero = "Division by zero";
inline constexpr const char* kPathNotFound = "Path not found";
inline constexpr const char* kPathFileAccessError = "Path/File access error";
inline constexpr const char* kPermissionDenied = "Permission denied";
inline constexpr const char* kTooManyFiles = "Too many files";
inline constexpr const char* kDiskNotReady = "Disk not ready";
inline constexpr const char* kDiskMediaError = "Disk-media error";
inline constexpr const char* kDiskFull = "Disk full";
inline constexpr const char* kDeviceIoError = "Device I/O error";
inline constexpr const char* kOutOfPaper = "Out of paper";
inline constexpr const char* kDeviceTimeout = "Device timeout";
inline constexpr const char* kDeviceFault = "Device fault";
inline constexpr const char* kInputPastEndOfFile = "Input past end of file";
inline constexpr const char* kUnprintableError = "Unprintable error";
}  // namespace message

/// A fatal condition: the run ends through the fatal-error report with `what()` as its message.
/// It keeps the message text it is given (one of those above) and copies nothing, so that making
/// one allocates no memory, as the report of a run out of memory needs.
class FatalError : public std::exception {
 public:
  explicit FatalError(const char* message, CodeLocation where = CodeLocation::Here())
      : message_(message), where_(where) {}
  const char* what() const noexcept override { return message_; }
  CodeLocation where() const { return where_; }

 private:
  const char* message_;
  CodeLocation where_;
};

/// The user's break request: the run ends with "*Break*" and the closing prompt.
struct BreakRequest {};

/// The run must end at once, with no report and no closing prompt (a terminating signal, or a
/// terminal that has hung up).
struct TerminateRequest {
  int exit_status = 0;
};

}  // namespace zelmar
