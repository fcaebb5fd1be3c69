/*
 * Turns readings of the system clocks into a local time of day or into milliseconds, sleeps, and
 * picks the clock that flush timers read.
 */
#include "platform/posix/posix_clock.h"

#include <time.h>

#include <cerrno>

namespace zelmar {

// localtime_r need not load the time zone itself, so it is loaded here, before Now can run.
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
  // nanosleep leaves the unslept rest in `left`, so a retry after a signal waits only for that.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

namespace {

std::int64_t Milliseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

#ifdef CLOCK_MONOTONIC_COARSE
std::int64_t TickMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return Milliseconds(now);
}
#endif

}  // namespace

std::int64_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return Milliseconds(now);
}

MillisecondClock FlushTimerClock() {
#ifdef CLOCK_MONOTONIC_COARSE
  timespec tick{};
  // A tick of 4 ms is accepted; one of 10 ms, or a failed query, falls through to the precise
  // clock.
  if (clock_getres(CLOCK_MONOTONIC_COARSE, &tick) == 0 && tick.tv_sec == 0 &&
      tick.tv_nsec <= 5'000'000) {
    return TickMilliseconds;
  }
#endif
  return MonotonicMilliseconds;
}

}  // namespace zelmar
