/*
 * Sends the digit count and then, by stepping through a table of divisors, the elapsed time in
 * four units to whichever sink the caller passes.
 */
#include "writers/summary_lines.h"

#include "console/clock_reading.h"
#include "console/number_format.h"

namespace zelmar {

namespace {

struct TimingUnit {
  float divisor;
  const char* name;
};
constexpr TimingUnit kTimingUnits[] = {
    {1.0f, " seconds"}, {60.0f, " minutes"}, {3600.0f, " hours"}, {86400.0f, " days"}};

}  // namespace

void WriteSummaryLines(TextSink& sink, Console& console, std::int32_t DigitCount, float StartTime) {
  console.BreakCheck();
  sink.Text("Pi to ");
  console.BreakCheck();
  sink.Number(IntegerItem(DigitCount));
  console.BreakCheck();
  sink.Text(" digits...");
  sink.EndLine();
  for (const TimingUnit& unit : kTimingUnits) {
    console.BreakCheck();
    sink.Text("... computed in: ");
    console.BreakCheck();
    // The lines need not agree: readings 12.34 s and 24.68 s after the start give 12.33984
    // seconds, then .4113281 minutes.
    const float elapsed = ElapsedTime(StartTime, console.ClockReading(), unit.divisor);
    sink.Number(SingleItem(elapsed));
    console.BreakCheck();
    sink.Text(unit.name);
    sink.EndLine();
  }
}

}  // namespace zelmar
