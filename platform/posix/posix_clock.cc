/*
 * Reads the wall clock for the local time of day and the monotonic clock for intervals that clock
 * changes must not disturb.
 */
#include "platform/posix/posix_clock.h"

#include <time.h>

#include <cerrno>

namespace zelmar {

// localtime_r, which Now calls, need not load the time zone itself, so it is loaded here.
PosixClock::PosixClock() { tzset(); }

TimeOfDay TimeOfDayFrom(int hours, int minutes, int seconds, long nanoseconds) {
  // A leap second shows as second 60; the clock reading has room only for 0 to 59.
  return TimeOfDay{hours, minutes, seconds > 59 ? 59 : seconds,
                   static_cast<int>(nanoseconds / 10'000'000)};
}

TimeOfDay PosixClock::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return TimeOfDayFrom(local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec);
}

void PosixClock::Sleep(int milliseconds) {
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1'000'000};
  // An interrupted nanosleep leaves the remainder in `left`, so a retry sleeps only that.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

std::int64_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace zelmar
