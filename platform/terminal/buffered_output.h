#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/terminal/byte_sink.h"

namespace zelmar {

/// The renderers' output buffer in front of a ByteSink. The first failing write is reported once
/// to `on_failure` with its error number; from then on every byte is dropped, so nothing retries
/// or spins on a terminal that has gone.
class BufferedOutput {
 public:
  BufferedOutput(ByteSink& sink, std::function<void(int)> on_failure)
      : sink_(sink), on_failure_(std::move(on_failure)) {}

  void Append(std::string_view bytes) {
    if (!failed_) buffer_.append(bytes);
  }
  void Append(char byte) {
    if (!failed_) buffer_.push_back(byte);
  }
  /// The buffer itself, for the sequence builders; ignored once a write has failed.
  std::string& buffer() { return buffer_; }
  std::size_t size() const { return buffer_.size(); }
  /// Writes out everything buffered.
  void Flush();
  bool failed() const { return failed_; }

 private:
  ByteSink& sink_;
  std::function<void(int)> on_failure_;
  std::string buffer_;
  bool failed_ = false;
};

/// Tells when buffered output is due, at least every kIntervalMilliseconds while the screen
/// changes. `now` is a monotonic clock in milliseconds.
class FlushTimer {
 public:
  static constexpr std::int64_t kIntervalMilliseconds = 20;
  explicit FlushTimer(std::function<std::int64_t()> now) : now_(std::move(now)) { Restart(); }

  bool Due() const { return now_() - last_ >= kIntervalMilliseconds; }
  void Restart() { last_ = now_(); }

 private:
  std::function<std::int64_t()> now_;
  std::int64_t last_ = 0;
};

}  // namespace zelmar
