/*
 * Sends buffered bytes to the sink in one batch per flush; after a failed write, later bytes are
 * discarded unsent.
 */
#include "platform/buffered_output.h"

#include <time.h>

namespace zelmar {

void BufferedOutput::Flush() {
  if (failed_) buffer_.clear();
  if (failed_ || buffer_.empty()) return;
  const int error = sink_.Write(buffer_);
  buffer_.clear();
  if (error != 0) {
    // Set first, so a Flush made from the callback writes nothing.
    failed_ = true;
    if (on_failure_) on_failure_(error);
  }
}

std::int64_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace zelmar
