#pragma once

#include <cstdint>

#include "console/console.h"
#include "engine/series_state.h"

namespace zelmar {

/// Row 2 of the screen: the ProgressMark cells of the four phases, in columns 1 to 4. Each phase
/// turns its spinner once per iteration and leaves its done mark when it ends.
class ProgressRow final : public PhaseHooks {
 public:
  ProgressRow(Console& console, std::int16_t& SpinnerState)
      : console_(console), SpinnerState_(SpinnerState) {}

  void BreakCheck() override { console_.BreakCheck(); }
  /// The next glyph of "|", "/", "-", "\" in the phase's cell; the cursor ends at row 3, column 1.
  void SpinnerStep(int phase) override;
  /// The character with code 2 in colour 15 in the phase's cell, then colour 7 again.
  void DoneMark(int phase);

 private:
  Console& console_;
  std::int16_t& SpinnerState_;
};

}  // namespace zelmar
