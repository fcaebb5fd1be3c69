#pragma once

#include <cstdint>
#include <limits>

#include "engine/phases.h"

namespace zelmar::bench {

/// Hooks that neither break nor show anything: the phases alone.
class NoHooks final : public PhaseHooks {
 public:
  void BreakCheck() override {}
  void SpinnerStep(int) override {}
};

/// The state that phase 1 starts from, as the driver seeds it, with arrays of `element_count`
/// elements and no limit on their size.
inline SeriesState SeededState(int element_count) {
  constexpr std::int64_t kNoSizeLimit = std::numeric_limits<std::int64_t>::max();
  SeriesState state;
  state.ElementCount = static_cast<std::int16_t>(element_count);
  state.SumArray = DigitArray<std::int32_t>::Create(element_count + 1, kNoSizeLimit);
  state.TermArray = DigitArray<std::int16_t>::Create(element_count + 1, kNoSizeLimit);
  state.Divisor = 3;
  state.LeadIndex = 1;
  state.TailIndex = 2;
  state.SumArray[1] = state.TermArray[1] = 3;
  state.SumArray[2] = state.TermArray[2] = 2000;
  return state;
}

/// The state that phase 3 starts from.
inline SeriesState AfterPhase2(int element_count) {
  SeriesState state = SeededState(element_count);
  NoHooks hooks;
  RunPhase1(state, hooks);
  RunPhase2(state, hooks);
  return state;
}

}  // namespace zelmar::bench
