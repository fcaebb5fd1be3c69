#include "console/clock_reading.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace zelmar {

namespace {
constexpr double kSecondsPerDay = 86400.0;
}  // namespace

float ClockReading(const TimeOfDay& time) {
  const std::int64_t hundredths =
      ((std::int64_t{time.hours} * 60 + time.minutes) * 60 + time.seconds) * 100 + time.hundredths;
  // Rounded once: of the single-precision neighbours of the double quotient, the one nearest to
  // hundredths / 100 exactly. A single times 100 is exact in double, so the comparison is exact.
  const float guess = static_cast<float>(static_cast<double>(hundredths) / 100.0);
  float best = guess;
  double best_distance =
      std::fabs(static_cast<double>(guess) * 100.0 - static_cast<double>(hundredths));
  for (const float candidate : {std::nextafter(guess, -1.0f), std::nextafter(guess, 1e9f)}) {
    const double distance =
        std::fabs(static_cast<double>(candidate) * 100.0 - static_cast<double>(hundredths));
    if (distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

float ElapsedTime(float start, float now, float divisor) {
  double difference = static_cast<double>(now) - static_cast<double>(start);
  // The clock restarts at midnight; an elapsed time is never negative.
  if (difference < 0) difference += kSecondsPerDay;
  return static_cast<float>(difference / static_cast<double>(divisor));
}

}  // namespace zelmar
