#pragma once

#include <cstdint>

#include "engine/series_state.h"

namespace zelmar {

/// Which way a half-pass takes its quotients into SumArray.
enum class SumDirection { kSubtract, kAdd };

/// One half of ArcTan5Pass: divides the live part of TermArray by 25 in place, takes the new term
/// divided by `k` off SumArray or onto it, and moves TailIndex and LeadIndex on. Internal to the
/// engine; ArcTan5Pass is the procedure the driver calls.
void ArcTan5HalfPass(SeriesState& state, std::int32_t k, SumDirection direction, PhaseHooks& hooks);

}  // namespace zelmar
