// What the screen shows of a long fast phase, flush by flush: the spinner cell must turn as the
// plain form's would, on one thread and on several, and not stand still because a sweep's calls
// (a multiple of the four glyphs) are shown back to back.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <string>

#include "engine/fast/swept_arctan239.h"
#include "engine/fast/swept_arctan5.h"
#include "engine/phases.h"
#include "tests/engine/series_fixture.h"

namespace zelmar::testing {
namespace {

using std::chrono::steady_clock;

// The driver's spinner (SpinnerState 1 to 4, one on at each step) behind a screen that is
// flushed at the first break check after each interval, as the renderers flush at a break check
// once their interval has passed: notes the glyph that each flush would show. Only when the
// flushes come depends on time; what is checked is the glyphs they show.
class FlushedSpinner final : public PhaseHooks {
 public:
  void BreakCheck() override {
    const steady_clock::time_point now = steady_clock::now();
    if (now - last_flush_ < kFlushInterval) return;
    last_flush_ = now;
    ++flushes;
    if (spinner_state_ != 0) glyphs.insert(spinner_state_);
  }
  void SpinnerStep(int /*phase*/) override { spinner_state_ = spinner_state_ % 4 + 1; }

  int flushes = 0;
  std::set<int> glyphs;  ///< SpinnerState at the flushes

 private:
  // Shorter than the screen's 20 ms, for many flushes in a phase of a tenth of a second.
  static constexpr std::chrono::microseconds kFlushInterval{500};
  int spinner_state_ = 0;
  steady_clock::time_point last_flush_ = steady_clock::now();
};

struct SpinnerCase {
  std::string name;
  int phase;
  int threads;
};

// ZELMAR_B's largest size: phase 1 takes a tenth of a second or more on one thread, phase 3
// some tens of milliseconds, and each is thousands of calls.
constexpr std::int16_t kElementCount = 32765;

TEST(FastPhaseSpinner, EveryGlyphComesUpAtTheFlushesOfALongPhase) {
  const VectorUnit unit = DetectVectorUnit();
  for (const SpinnerCase& c :
       {SpinnerCase{"phase 1 on one thread", 1, 1}, SpinnerCase{"phase 3 on one thread", 3, 1},
        SpinnerCase{"phase 1 on four threads", 1, 4},
        SpinnerCase{"phase 3 on four threads", 3, 4}}) {
    if (c.threads > 1 && !kEngineThreads) continue;
    SeriesState state = SeededState(kElementCount);
    if (c.phase == 3) {
      // The fast form leaves the plain form's state (fast_phases_test.cc), in a fraction of the
      // time.
      CountingHooks hooks;
      RunPhase1Fast(state, hooks, unit);
      RunPhase2(state, hooks);
    }
    FlushedSpinner spinner;
    const WavefrontPlan plan{c.threads, 256};
    if (c.phase == 1) {
      RunPhase1Fast(state, spinner, unit, plan);
    } else {
      RunPhase3Fast(state, spinner, unit, plan);
    }
    EXPECT_EQ(spinner.glyphs, (std::set<int>{1, 2, 3, 4}))
        << c.name << ": the glyphs shown at " << spinner.flushes << " flushes";
  }
}

}  // namespace
}  // namespace zelmar::testing
