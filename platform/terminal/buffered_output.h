#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/terminal/byte_sink.h"

namespace zelmar {

/// The renderers' output buffer in front of a ByteSink. Its room is taken once, when it is made,
/// so that nothing written through it allocates: the screen can still be shown, and the fatal-error
/// report with it, when no memory is left. Bytes that do not fit the room left are preceded by
/// writing out what is buffered. The first failing write is reported once to `on_failure` with its
/// error number; from then on every byte is dropped, so nothing retries or spins on a terminal
/// that has gone.
class BufferedOutput {
 public:
  /// The room of a screen's output: more than a whole screen drawn cell by cell in colour.
  static constexpr std::size_t kCapacity = 64 * 1024;

  BufferedOutput(ByteSink& sink, std::function<void(int)> on_failure,
                 std::size_t capacity = kCapacity)
      : sink_(sink),
        on_failure_(std::move(on_failure)),
        buffer_(new char[capacity]),
        capacity_(capacity) {}

  void Append(std::string_view bytes);
  void Append(char byte) { Append(std::string_view(&byte, 1)); }
  std::size_t size() const { return size_; }
  /// Writes out everything buffered.
  void Flush();
  bool failed() const { return failed_; }

 private:
  /// Writes `bytes` to the sink unless a write has failed already.
  void Write(std::string_view bytes);

  ByteSink& sink_;
  std::function<void(int)> on_failure_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t size_ = 0;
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
