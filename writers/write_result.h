#pragma once

#include <cstdint>

#include "console/console.h"
#include "engine/digit_array.h"

namespace zelmar {

/// The width of the result writer's counting: the group counter, the group total and the
/// running digit count.
enum class CountingWidth { k16Bit, k32Bit };

/// What the writer reads of the run; it changes nothing.
struct ResultInputs {
  const DigitArray<std::int32_t>& SumArray;
  std::int32_t DigitCount;
  float StartTime;
};

/// Writes the digit block on the console, then "c:\pi.txt" with the same block, the "Pi to"
/// line and four timing lines, and closes it. Returns with the cursor at the start of the line
/// below the block's empty line. With 16-bit counting the running digit count ends the run with
/// "Overflow" from the 2735th group on; file failures end it with their messages.
void WriteResult(CountingWidth width, std::int16_t& ElementCount, const ResultInputs& inputs,
                 Console& console);

}  // namespace zelmar
