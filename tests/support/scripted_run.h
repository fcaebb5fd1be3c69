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

/// Scripts the keys of one run: `reply` and Enter typed at the prompt, then, pressed after
/// `emptyings` emptyings of the keyboard (the closing prompt's own, and one more for a break that
/// comes before it), so that they leave it, a key that answers a closing prompt.
inline void ScriptKeys(FakeKeyboard& keyboard, std::string_view reply, int emptyings = 1) {
  keyboard.Type(std::string(reply) + "\r");
  for (int i = 0; i < emptyings; ++i) keyboard.Later();
  keyboard.Type("x");
}

/// Scripts one run of a program on `fakes`: its keys as ScriptKeys gives them, and the clock's
/// readings.
inline void ScriptRun(FakePlatform& fakes, std::string_view reply,
                      std::vector<TimeOfDay> readings) {
  ScriptKeys(fakes.keyboard, reply);
  fakes.clock.Script(std::move(readings));
}

}  // namespace zelmar::testing
