/*
 * Gathers appended bytes in one fixed buffer and hands them to the sink in order, until a failed
 * write sets failed_ for good.
 */
#include "platform/terminal/buffered_output.h"

#include <cstring>

namespace zelmar {

void BufferedOutput::Append(std::string_view bytes) {
  if (failed_ || bytes.empty()) return;
  // Subtracting cannot wrap, since size_ never exceeds capacity_; adding the two sizes could
  // overflow.
  if (bytes.size() > capacity_ - size_) {
    Flush();
    // More than the whole room at once goes out as it is.
    if (bytes.size() > capacity_) {
      Write(bytes);
      return;
    }
  }
  // The Flush above may just have failed.
  if (failed_) return;
  std::memcpy(buffer_.get() + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

void BufferedOutput::Flush() {
  const std::size_t size = size_;
  size_ = 0;
  if (size != 0) Write(std::string_view(buffer_.get(), size));
}

void BufferedOutput::Write(std::string_view bytes) {
  if (failed_) return;
  if (const int error = sink_.Write(bytes); error != 0) {
    failed_ = true;
    if (on_failure_) on_failure_(error);
  }
}

}  // namespace zelmar
