// What each flush of the console shows while the four phases run: the spinner's glyph moving from
// flush to flush in every phase, and the terminal's cursor below the progress row, where the
// console's cursor rests. The phases run as the driver runs them, through its progress row and a
// console drawn by the terminal renderer, each write of which is replayed on the test decoder at
// once. The renderer's clock is a fake that moves only with the work: a spinner step that comes
// after work costs one flush interval, one that comes straight after the step before costs
// nothing. So an engine that shows many steps back to back after its work shows at its flushes
// what it showed at the first of them, and one that shows each step after its share of the work
// shows them turn.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "driver/progress_row.h"
#include "engine/phases.h"
#include "engine/series_state.h"
#include "platform/terminal/buffered_output.h"
#include "platform/terminal/terminal_renderer.h"
#include "tests/support/ecma48_decoder.h"
#include "tests/support/fake_platform.h"

namespace zelmar::testing {
namespace {

using PhaseRun = std::function<void(SeriesState&, PhaseHooks&)>;

/// A form of the engine: how phases 1 and 3 are computed, and the size it is tried at.
struct EngineForm {
  std::string name;
  std::string id;  ///< the name of its test
  std::int32_t DigitCount;
  PhaseRun phase1;
  PhaseRun phase3;
  /// Whether phases 1 and 3 run on several threads, the calling thread showing the steps of what
  /// the others have done each time it looks.
  bool threads = false;
};

void PrintTo(const EngineForm& form, std::ostream* out) { *out << form.name; }

/// What one write of the renderer left on the decoded terminal.
struct FlushSeen {
  int phase;
  std::string glyph;     ///< the phase's ProgressMark cell
  std::string expected;  ///< the glyph of SpinnerState at that moment
  int cursor_row;
  int cursor_column;
};

/// Replays every write on the decoder the moment it is made, and notes what it shows.
class WatchedTerminal final : public ByteSink {
 public:
  WatchedTerminal(const int& phase, const std::int16_t& SpinnerState)
      : phase_(phase), SpinnerState_(SpinnerState) {}

  int Write(std::string_view bytes) override {
    terminal.Feed(bytes);
    if (phase_ >= 1 && phase_ <= 4) {
      static const char* const kGlyphs[] = {"|", "/", "-", "\\"};
      flushes.push_back(FlushSeen{phase_, terminal.cell(2, phase_).glyph,
                                  SpinnerState_ >= 1 ? kGlyphs[SpinnerState_ - 1] : " ",
                                  terminal.cursor_row, terminal.cursor_column});
    }
    return 0;
  }

  Ecma48Decoder terminal;
  std::vector<FlushSeen> flushes;

 private:
  const int& phase_;
  const std::int16_t& SpinnerState_;
};

/// The driver's progress row, with the fake clock moved on before a spinner step that comes after
/// work: the digit arrays have changed since the step before, or the engine has checked for a
/// break more than once since then, as the plain form does at every element it works on (an
/// element of the normalisation may be left as it was). A step shown with no more than the one
/// break check before it, over unchanged arrays, comes at once. The arrays are read through atomic
/// loads, as on several threads the engine's tasks may still be writing them. On several threads
/// the arrays change between any two steps, so there a step comes after work when the calling
/// thread has looked at the others' work since the step before (its own break check, one more).
class WorkClock final : public PhaseHooks {
 public:
  static constexpr std::int64_t kStepAfterWorkMs = FlushTimer::kIntervalMilliseconds;

  WorkClock(ProgressRow& row, const SeriesState& state, std::int64_t& now, bool threads)
      : row_(row), state_(state), now_(now), threads_(threads) {}

  void BreakCheck() override {
    ++checks_since_step_;
    row_.BreakCheck();
  }
  void SpinnerStep(int phase) override {
    const bool changed = threads_ && (phase == 1 || phase == 3) ? false : ArraysChanged();
    if (changed || checks_since_step_ > 1) now_ += kStepAfterWorkMs;
    checks_since_step_ = 0;
    row_.SpinnerStep(phase);
  }

 private:
  bool ArraysChanged() {
    const int elements = state_.ElementCount + 2;
    if (static_cast<int>(sum_.size()) != elements) {
      sum_.assign(elements, 0);
      term_.assign(elements, 0);
    }
    bool changed = false;
    for (int i = 0; i < elements; ++i) {
      const std::int32_t sum = Load(state_.SumArray.data()[i]);
      const std::int16_t term = Load(state_.TermArray.data()[i]);
      changed = changed || sum != sum_[i] || term != term_[i];
      sum_[i] = sum;
      term_[i] = term;
    }
    return changed;
  }
  template <class T>
  static T Load(const T& element) {
    return std::atomic_ref<T>(const_cast<T&>(element)).load(std::memory_order_relaxed);
  }

  ProgressRow& row_;
  const SeriesState& state_;
  std::int64_t& now_;
  const bool threads_;
  int checks_since_step_ = 0;
  std::vector<std::int32_t> sum_;
  std::vector<std::int16_t> term_;
};

/// The arrays sized and seeded as the driver does it for `DigitCount`.
SeriesState Seeded(std::int32_t DigitCount) {
  SeriesState s;
  s.ElementCount = static_cast<std::int16_t>(DigitCount / 4 + 3);
  const std::int32_t upper_bound = s.ElementCount + 1;
  s.SumArray = DigitArray<std::int32_t>::Create(upper_bound, 1 << 20);
  s.TermArray = DigitArray<std::int16_t>::Create(upper_bound, 1 << 20);
  s.Divisor = 3;
  s.LeadIndex = 1;
  s.TailIndex = 2;
  s.SumArray.At(1) = 3;
  s.TermArray.At(1) = 3;
  s.SumArray.At(2) = 2000;
  s.TermArray.At(2) = 2000;
  return s;
}

class ScreenInMotion : public ::testing::TestWithParam<EngineForm> {};

std::string FormId(const ::testing::TestParamInfo<EngineForm>& form) { return form.param.id; }

TEST_P(ScreenInMotion, EachFlushShowsTheGlyphMovedOnAndTheCursorBelowTheProgressRow) {
  const EngineForm& form = GetParam();
#ifdef ZELMAR_EMULATED
  if (form.threads) GTEST_SKIP() << "the emulator's threads give the calling thread few looks";
#endif
  int phase = 0;
  std::int16_t SpinnerState = 0;
  std::int64_t now = 0;
  WatchedTerminal terminal(phase, SpinnerState);
  BufferedOutput output(terminal, [](int) {});
  TerminalRenderer renderer(output, {true, true, [&now] { return now; }, nullptr});
  renderer.Begin();
  FakePlatform fakes;
  Platform platform{renderer, fakes.keyboard, fakes.clock, fakes.files, fakes.printer, true, true};
  Console console(platform, ConsoleOptions{});
  Screen& screen = console.screen();
  screen.Clear();
  screen.WriteText("How many digits? " + std::to_string(form.DigitCount));
  screen.EndLine();

  SeriesState state = Seeded(form.DigitCount);
  ProgressRow progress(console, SpinnerState);
  WorkClock hooks(progress, state, now, form.threads);
  const PhaseRun phases[] = {form.phase1, RunPhase2, form.phase3, RunPhase4};
  for (int p = 1; p <= 4; ++p) {
    phase = p;
    phases[p - 1](state, hooks);
    phase = 0;  // the done mark's flush, if any, is no flush of the running phase
    progress.DoneMark(p);
  }
  renderer.Finish();

  for (int p = 1; p <= 4; ++p) {
    SCOPED_TRACE(form.name + ", phase " + std::to_string(p));
    std::vector<FlushSeen> seen;
    for (const FlushSeen& flush : terminal.flushes) {
      if (flush.phase == p) seen.push_back(flush);
    }
    // On several threads the calling thread's looks are as many as the time the others take
    // allows: fewer than one per call.
    const bool looks = form.threads && (p == 1 || p == 3);
    const std::size_t fewest = looks ? 4u : 8u;
    ASSERT_GE(seen.size(), fewest) << "flushes while the phase runs";
    // Where the calling thread shows what the others did, a flush can fall in the middle of what
    // one look shows; the glyph may then stand at one flush, never at two in a row.
    const std::size_t most_standing = looks ? 1 : 0;
    std::size_t standing = 0;
    for (std::size_t f = 0; f < seen.size(); ++f) {
      EXPECT_EQ(seen[f].glyph, seen[f].expected) << "flush " << f << ": the glyph of the step";
      EXPECT_EQ(seen[f].cursor_row, 3) << "flush " << f;
      EXPECT_EQ(seen[f].cursor_column, 1) << "flush " << f;
      if (f > 0) {
        standing = seen[f].glyph == seen[f - 1].glyph ? standing + 1 : 0;
        EXPECT_LE(standing, most_standing)
            << "flush " << f << ": the glyph stood still since the flush before";
      }
    }
  }
  EXPECT_TRUE(terminal.terminal.unknown.empty());
}

// The plain form: one call, one spinner step. Phases 2 and 4 have no other form; they run in
// every row.
INSTANTIATE_TEST_SUITE_P(PlainForm, ScreenInMotion,
                         ::testing::Values(EngineForm{"plain", "Plain", 2000, RunPhase1Plain,
                                                      RunPhase3Plain}),
                         FormId);

// The fast form on the calling thread alone: the calls of each sweep are shown after its work,
// never a whole turn of the spinner at once.
INSTANTIATE_TEST_SUITE_P(FastForm, ScreenInMotion,
                         ::testing::Values(EngineForm{
                             "fast, one thread", "OneThread", 2000,
                             [](SeriesState& s, PhaseHooks& h) { RunPhase1OnThreads(s, h, 1); },
                             [](SeriesState& s, PhaseHooks& h) { RunPhase3OnThreads(s, h, 1); }}),
                         FormId);

// On several threads (at a size where it takes them) the calling thread shows at each look the
// groups finished since the look before, as one showing.
INSTANTIATE_TEST_SUITE_P(FastFormOnThreads, ScreenInMotion,
                         ::testing::Values(EngineForm{
                             "fast, four threads", "FourThreads", 40000,
                             [](SeriesState& s, PhaseHooks& h) { RunPhase1OnThreads(s, h, 4); },
                             [](SeriesState& s, PhaseHooks& h) { RunPhase3OnThreads(s, h, 4); },
                             true}),
                         FormId);

}  // namespace
}  // namespace zelmar::testing
