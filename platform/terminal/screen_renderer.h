#pragma once

#include "platform/display.h"

namespace zelmar {

/// A Display that turns the screen into bytes for standard output, keeping its own copy of the
/// cells.
class ScreenRenderer : public Display {
 public:
  /// Draws the whole screen again, modes included (the process was continued after a stop).
  virtual void Redraw() = 0;
  /// The end of the run: shows what is still to show and gives the output back in order.
  void Finish() override = 0;
};

}  // namespace zelmar
