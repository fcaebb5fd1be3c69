#pragma once

#include "platform/clock.h"

namespace zelmar {

/// Seconds since midnight, worked out exactly from the time of day and rounded once to single
/// precision: from 0 up to but not including 86400.
float ClockReading(const TimeOfDay& time);

/// (`now` - `start`) / `divisor`, in double precision and kept in single precision. A difference
/// that comes out negative (the clock passed midnight) has 86400 s added first.
float ElapsedTime(float start, float now, float divisor = 1.0f);

}  // namespace zelmar
