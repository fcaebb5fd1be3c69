#include "platform/terminal/buffered_output.h"

namespace zelmar {

void BufferedOutput::Flush() {
  if (failed_) buffer_.clear();
  if (failed_ || buffer_.empty()) return;
  const int error = sink_.Write(buffer_);
  buffer_.clear();
  if (error != 0) {
    failed_ = true;
    if (on_failure_) on_failure_(error);
  }
}

}  // namespace zelmar
