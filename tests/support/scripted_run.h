#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fake_platform.h"

namespace zelmar::testing {

/// A run's clock readings that differ from one another: the start time, then four for the
/// result file's timing lines and four for the console's, so that a line that took another
/// line's reading shows.
inline std::vector<TimeOfDay> DistinctReadings() {
  return {{12, 0, 0, 55},  {12, 0, 1, 0}, {12, 0, 2, 10}, {12, 0, 3, 20}, {12, 0, 4, 30},
          {12, 0, 12, 89}, {12, 1, 0, 0}, {13, 0, 0, 0},  {14, 0, 0, 1}};
}

/// A run's clock readings with the file's four and the console's four each the same: 0.45 s
/// from the start to the file, 12.34 s to the console's timing report.
inline std::vector<TimeOfDay> SteadyReadings() {
  return {{12, 0, 0, 55},  {12, 0, 1, 0},   {12, 0, 1, 0},   {12, 0, 1, 0},  {12, 0, 1, 0},
          {12, 0, 12, 89}, {12, 0, 12, 89}, {12, 0, 12, 89}, {12, 0, 12, 89}};
}

/// Scripts one run of a program on `fakes`: `reply` and Enter typed at the prompt, then, pressed
/// later (so that the program's emptying of the keyboard keeps it), a key that answers a closing
/// prompt; and the clock's readings.
inline void ScriptRun(FakePlatform& fakes, std::string_view reply,
                      std::vector<TimeOfDay> readings) {
  fakes.keyboard.Type(std::string(reply) + "\r");
  fakes.keyboard.Later();
  fakes.keyboard.Type("x");
  fakes.clock.Script(std::move(readings));
}

}  // namespace zelmar::testing
