#pragma once

#include "platform/terminal/byte_sink.h"

namespace zelmar {

/// Writes to a file descriptor: a short write is continued, EINTR retried, and a descriptor that
/// would block is waited for.
class FdSink final : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  int Write(std::string_view bytes) override;

 private:
  int fd_;
};

/// The loop behind FdSink, for the files and the terminal guard's signal path as well: 0 or the
/// error number. Async-signal-safe (write and poll only).
int WriteAll(int fd, std::string_view bytes);

}  // namespace zelmar
