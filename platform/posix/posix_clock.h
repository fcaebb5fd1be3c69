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
/// offers that).
std::int64_t MonotonicMilliseconds();

/// The clock of the renderers' flush timers, which every spinner step and line end reads: the
/// monotonic clock as it stood at the system's last tick, which costs a third of the precise
/// one's reading, where that tick is no coarser than a quarter of the flush interval; else the
/// precise clock. A reading never runs ahead of the true time, and the ticks divide the flush
/// interval: flushes come as often as with the precise clock.
using MillisecondClock = std::int64_t (*)();
MillisecondClock FlushTimerClock();

}  // namespace zelmar
