#pragma once

#include "platform/posix/output_wait.h"
#include "platform/terminal/byte_sink.h"

namespace zelmar {

/// Writes to a file descriptor through `wait`: a short write is continued, and a descriptor
/// without room is waited for until a break or a request to end the run (EINTR then).
class FdSink final : public ByteSink {
 public:
  explicit FdSink(int fd, OutputWait wait = OutputWait()) : fd_(fd), wait_(std::move(wait)) {}
  int Write(std::string_view bytes) override { return wait_.Write(fd_, bytes); }

 private:
  int fd_;
  OutputWait wait_;
};

/// Writes the screen to a terminal: as FdSink, but while the process is in the terminal's
/// background the bytes are dropped (the shell owns the screen then, and a terminal that stops
/// background output would stop the process). The first write back in the foreground asks for
/// the whole screen to be shown again.
class TerminalSink final : public ByteSink {
 public:
  explicit TerminalSink(int fd, OutputWait wait = OutputWait()) : fd_(fd), wait_(std::move(wait)) {}
  int Write(std::string_view bytes) override;

 private:
  int fd_;
  OutputWait wait_;
  bool dropped_ = false;
};

/// Writes all of `bytes` however long it takes, for the terminal guard's signal path: a short
/// write is continued, EINTR retried, a descriptor that would block waited for. 0 or the error
/// number. Async-signal-safe (write and poll only).
int WriteAll(int fd, std::string_view bytes);

}  // namespace zelmar
