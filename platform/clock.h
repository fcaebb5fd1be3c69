#pragma once

namespace zelmar {

/// The local time of day, to the hundredth of a second.
struct TimeOfDay {
  int hours = 0;       ///< 0 to 23
  int minutes = 0;     ///< 0 to 59
  int seconds = 0;     ///< 0 to 59
  int hundredths = 0;  ///< 0 to 99
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay Now() = 0;
  /// Waits `milliseconds` (the closing prompt's short pause).
  virtual void Sleep(int milliseconds) = 0;
};

}  // namespace zelmar
