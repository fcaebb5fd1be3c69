/*
 * Carries one run from the question to the closing screen and turns whatever ends it into an exit
 * status. The digit count sizes two arrays, four phases work on them in turn, and the result and
 * timing lines follow. Early ends travel as exceptions to one place, which picks the report and
 * then flushes the console.
 */
#include "driver/run.h"

#include <new>

#include "console/console.h"
#include "console/text_sink.h"
#include "driver/progress_row.h"
#include "driver/run_state.h"
#include "engine/phases.h"
#include "run_guards/checked.h"
#include "writers/summary_lines.h"
#include "writers/write_result.h"

namespace zelmar {

namespace {

/// Sizes, creates and seeds the arrays; takes the start time in between.
void PrepareArrays(const ProgramConfig& config, RunState& run, Console& console) {
  SeriesState& s = run.series;
  console.BreakCheck();
  // Four digits to an element plus 3 more: 1000 digits give 250 + 3 = 253 and an upper bound of
  // 254; 0 digits still give a bound of 4, enough for the seeds at 1 and 2.
  s.ElementCount = CheckedNarrow(CheckedAdd(run.DigitCount / 4, 3));
  console.BreakCheck();
  const std::int16_t upper_bound = CheckedAdd<std::int16_t>(s.ElementCount, 1);
  // The 32-bit array meets the byte limit first: 65536 bytes hold indices 0 to 16383, so 65519
  // digits fit and 65520 do not.
  s.SumArray = DigitArray<std::int32_t>::Create(upper_bound, config.max_array_bytes);
  console.BreakCheck();
  s.TermArray = DigitArray<std::int16_t>::Create(upper_bound, config.max_array_bytes);
  console.BreakCheck();
  run.StartTime = console.ClockReading();
  console.BreakCheck();
  s.Divisor = 3;
  s.LeadIndex = 1;
  s.TailIndex = 2;
  console.BreakCheck();
  // Both arrays start as 3.2000, the 3 in one element and four decimals in the next: 16/5, the
  // first term of 16 arctan(1/5), whose next term has the denominator 3.
  s.SumArray.At(1) = 3;
  s.TermArray.At(1) = 3;
  s.SumArray.At(2) = 2000;
  s.TermArray.At(2) = 2000;
  console.BreakCheck();
  run.SpinnerState = 0;
}

void RunPhases(RunState& run, Console& console) {
  ProgressRow progress(console, run.SpinnerState);
  RunPhase1(run.series, progress);
  progress.DoneMark(1);
  RunPhase2(run.series, progress);
  progress.DoneMark(2);
  RunPhase3(run.series, progress);
  progress.DoneMark(3);
  RunPhase4(run.series, progress);
  progress.DoneMark(4);
}

void TimingReport(const RunState& run, Console& console) {
  ConsoleSink sink(console.screen());
  WriteSummaryLines(sink, console, run.DigitCount, run.StartTime);
  console.BreakCheck();
  sink.Text("");
  sink.EndLine();
  console.BreakCheck();
  sink.Text("(Look in C:\\PI.TXT for full readout.)");
  sink.EndLine();
}

void Run(const ProgramConfig& config, Console& console, std::optional<std::string_view> reply) {
  // Local to this function, so its arrays are already freed when a handler in RunProgram starts
  // its report.
  RunState run;
  console.BreakCheck();
  console.screen().Clear();
  console.BreakCheck();
  run.DigitCount = console.AskInteger("How many digits", reply);
  PrepareArrays(config, run, console);
  RunPhases(run, console);
  console.BreakCheck();
  WriteResult(config.counting, run.series.ElementCount,
              ResultInputs{run.series.SumArray, run.DigitCount, run.StartTime}, console);
  TimingReport(run, console);
}

/// The fatal-error report or the break ending; either may itself be ended by a terminate request.
/// Neither allocates (the report line is built in place, the screen and its output have their room
/// from the start), so a run that found no memory left still shows its report whole.
int ReportEarlyEnd(const ProgramConfig& config, Console& console, const FatalError* error) {
  try {
    if (error != nullptr) {
      console.ReportFatal(*error);
      return config.fatal_exit_status;
    }
    console.ReportBreak();
    return 0;
  } catch (const TerminateRequest& request) {
    return request.exit_status;
  } catch (const FatalError&) {
    // A fatal error raised while reporting gets no report of its own, only the same exit status.
    return config.fatal_exit_status;
  }
}

}  // namespace

int RunProgram(const ProgramConfig& config, Platform& platform,
               std::optional<std::string_view> reply) {
  Console console(platform, ConsoleOptions{config.module_name, config.closing_key_discards});
  int status = 0;
  try {
    Run(config, console, reply);
    console.FinishScreen();
  } catch (const FatalError& error) {
    status = ReportEarlyEnd(config, console, &error);
  } catch (const std::bad_alloc&) {
    // An allocation that throws is reported in the same way as a digit array that found no room.
    const FatalError out_of_memory(message::kOutOfMemory);
    status = ReportEarlyEnd(config, console, &out_of_memory);
  } catch (const BreakRequest&) {
    status = ReportEarlyEnd(config, console, nullptr);
  } catch (const TerminateRequest& request) {
    status = request.exit_status;
  }
  console.Flush();
  return status;
}

}  // namespace zelmar
