#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace zelmar {

/// The local time of day from the system clock.
class PosixClock final : public Clock {
 public:
  PosixClock();
  TimeOfDay Now() override;
  /// Sleeps the whole time, whatever signals arrive in between.
  void Sleep(int milliseconds) override;
};

/// The time of day of a broken-down local time and the nanoseconds of its second; hundredths are
/// nanoseconds / 10^7, truncated.
TimeOfDay TimeOfDayFrom(int hours, int minutes, int seconds, long nanoseconds);

/// The system's monotonic clock in milliseconds (read without a system call where the system
/// offers that), for the renderers' flush timers.
std::int64_t MonotonicMilliseconds();

}  // namespace zelmar
