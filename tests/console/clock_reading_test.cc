/*
 * Checks how a time of day becomes seconds in single precision, and how two such readings are
 * subtracted, scaled and printed. The expected values are exact floats or exact printed texts, so
 * a changed rounding step makes a test fail. The elapsed-time tests feed results of ClockReading
 * into ElapsedTime and compare the text that SingleItem makes of them.
 */
#include "console/clock_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/number_format.h"

namespace zelmar::testing {
namespace {

TEST(ClockReadingTest, SecondsSinceMidnightRoundedOnce) {
  struct Case {
    TimeOfDay time;
    float seconds;
  };
  // A float has 24 significant bits, so its step is 1/256 from 32768 and 1/128 from 65536.
  // 43200.55 is thus held as 43200 + 141/256, and 86399.99 as 86399 + 127/128.
  const std::vector<Case> cases = {
      {{0, 0, 0, 0}, 0.0f},
      {{0, 0, 0, 11}, 0.11f},
      {{0, 0, 1, 50}, 1.5f},
      {{9, 6, 8, 0}, 32768.0f},
      {{18, 12, 16, 0}, 65536.0f},
      {{12, 0, 0, 55}, 43200.55078125f},   // held to 1/256 s
      {{23, 59, 59, 99}, 86399.9921875f},  // held to 1/128 s, still below 86400
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClockReading(c.time), c.seconds) << c.time.hours << ":" << c.time.minutes << ":"
                                               << c.time.seconds << "." << c.time.hundredths;
  }
}

TEST(ClockReadingTest, ElapsedTimesShowTheStepsOfSinglePrecision) {
  const float noon = ClockReading({12, 0, 0, 55});
  const float later = ClockReading({12, 0, 12, 89});
  // The later reading is held as 43212 + 228/256, so the difference is 12 + 87/256 = 12.33984375
  // and not 12.34.
  EXPECT_EQ(SingleItem(ElapsedTime(noon, later)), " 12.33984 ");
  EXPECT_EQ(SingleItem(ElapsedTime(noon, later, 60.0f)), " .2056641 ");

  const float night = ClockReading({0, 0, 0, 11});
  // Just after midnight the steps are far finer, and the same 12.34 s prints as expected.
  EXPECT_EQ(SingleItem(ElapsedTime(night, ClockReading({0, 0, 12, 45}))), " 12.34 ");
}

TEST(ClockReadingTest, ElapsedTimeAcrossMidnightIsPositive) {
  const float before = ClockReading({23, 59, 58, 0});
  const float after = ClockReading({0, 0, 1, 0});
  // 1 - 86398 is -86397; adding the 86400 seconds of a day gives 3.
  EXPECT_EQ(SingleItem(ElapsedTime(before, after)), " 3 ");
  EXPECT_EQ(ElapsedTime(before, after, 3600.0f), static_cast<float>(3.0 / 3600.0));
}

TEST(ClockReadingTest, NoTimeElapsed) {
  const float t = ClockReading({10, 0, 0, 0});
  // With a day as the unit, equal readings mistaken for a full day apart would print 1.
  EXPECT_EQ(SingleItem(ElapsedTime(t, t, 86400.0f)), " 0 ");
}

}  // namespace
}  // namespace zelmar::testing
