#pragma once

#include <cstdint>

#include "console/console.h"
#include "console/text_sink.h"

namespace zelmar {

/// The "Pi to" line and the four timing lines (seconds, minutes, hours, days), each from a fresh
/// clock reading, with the break check before every item. The console's timing report and the
/// result file's summary are both written this way.
void WriteSummaryLines(TextSink& sink, Console& console, std::int32_t DigitCount, float StartTime);

}  // namespace zelmar
