/*
 * Draws a turning glyph in a phase's cell and a fixed mark over it afterwards; the glyph position
 * belongs to the run, so the cycle carries on from phase to phase.
 */
#include "driver/progress_row.h"

#include "run_guards/checked.h"

namespace zelmar {

namespace {

constexpr int kProgressRow = 2;
constexpr char kSpinnerGlyphs[] = {'|', '/', '-', '\\'};
constexpr unsigned char kDoneMark = 2;

}  // namespace

void ProgressRow::SpinnerStep(int phase) {
  console_.BreakCheck();
  SpinnerState_ = CheckedAdd<std::int16_t>(SpinnerState_, 1);
  // From 0 the first step gives 1, the '|'; after 4 the 5 wraps to 1, which keeps the glyph index
  // within 0 to 3.
  if (SpinnerState_ == 5) SpinnerState_ = 1;
  console_.BreakCheck();
  Screen& screen = console_.screen();
  screen.Locate(kProgressRow, phase);
  console_.BreakCheck();
  screen.Put(static_cast<unsigned char>(kSpinnerGlyphs[SpinnerState_ - 1]));
  screen.EndLine();
}

void ProgressRow::DoneMark(int phase) {
  Screen& screen = console_.screen();
  console_.BreakCheck();
  screen.Locate(kProgressRow, phase);
  console_.BreakCheck();
  screen.SetColour(Screen::kBrightWhite);
  console_.BreakCheck();
  screen.Put(kDoneMark);
  screen.EndLine();
  console_.BreakCheck();
  screen.SetColour(Screen::kWhite);
}

}  // namespace zelmar
