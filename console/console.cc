/*
 * Turns keyboard requests into exceptions and ends an abnormal run on screen. BreakCheck hands
 * pending requests to Act, which throws, switches the echo or holds; AskInteger passes the same
 * check to the prompt. ReportFatal and ReportBreak both finish in ClosingPrompt, which can itself
 * throw TerminateRequest, so their caller must be ready for it.
 */
#include "console/console.h"

#include "console/clock_reading.h"
#include "console/fatal_report.h"
#include "console/file_errors.h"
#include "console/prompt.h"

namespace zelmar {

namespace {
constexpr int kClosingPauseMilliseconds = 250;
}  // namespace

Console::Console(Platform& platform, ConsoleOptions options)
    : platform_(platform), options_(options), screen_(platform.display, platform.printer) {}

// The order decides which request wins: termination beats an output error, and both beat a break.
// The echo is switched before the break is thrown, so a toggle that came with it still counts.
void Console::Act(const KeyRequests& requests) {
  if (requests.terminate_status != 0) throw TerminateRequest{requests.terminate_status};
  if (requests.output_error != 0) ThrowOutputError(requests.output_error);
  // Pairs of toggles cancel out: 2 leave the echo as it was, 3 switch it once.
  if (requests.echo_toggles % 2 != 0) screen_.ToggleEcho();
  if (requests.break_requested) throw BreakRequest{};
  if (requests.pause) {
    platform_.display.BeforeKeyWait();
    platform_.keyboard.WaitForPauseEnd();
    // A break or terminate request may have ended the pause.
    BreakCheck();
  }
}

std::int32_t Console::AskInteger(std::string_view prompt, std::optional<std::string_view> given) {
  return AskForInteger(
      screen_, platform_.keyboard, prompt, [this] { BreakCheck(); }, given);
}

float Console::ClockReading() { return zelmar::ClockReading(platform_.clock.Now()); }

void Console::ThrowOutputError(int error) {
  throw FatalError(FileErrorMessage(FileStage::kWrite, error));
}

void Console::FinishScreen() {
  platform_.display.Finish();
  // Only a failure of the last output counts now; a key pressed at the very end changes nothing.
  if (const int error = platform_.keyboard.TakeOutputError(); error != 0) {
    ThrowOutputError(error);
  }
}

void Console::ReportFatal(const FatalError& error) {
  const FatalReportLine line(error.what(), options_.module_name, error.where());
  if (!platform_.output_is_console && platform_.report_copy != nullptr) {
    platform_.report_copy->WriteLine(line.view());
  }
  screen_.EndLine();
  screen_.WriteText(line.view());
  screen_.EndLine();
  ClosingPrompt();
}

void Console::ReportBreak() {
  platform_.keyboard.Discard();
  screen_.WriteText("*Break*");
  ClosingPrompt();
}

void Console::ClosingPrompt() {
  // With either end redirected, the prompt and its wait are skipped, so a piped run doesn't stop
  // for a key.
  if (!platform_.input_is_console || !platform_.output_is_console) return;
  screen_.EndLine();
  screen_.WriteText("Hit any key to return to system");
  platform_.display.Flush();
  platform_.clock.Sleep(kClosingPauseMilliseconds);
  // Keys typed before or during the pause are dropped, so that they don't answer the prompt.
  platform_.keyboard.Discard();
  platform_.display.BeforeKeyWait();
  // Any key ends the wait, the break key included; only a terminate request still counts.
  if (platform_.keyboard.ReadKey().kind == Key::Kind::kRequest) {
    if (const KeyRequests r = platform_.keyboard.TakeRequests(); r.terminate_status != 0) {
      throw TerminateRequest{r.terminate_status};
    }
  }
  screen_.EndLine();
  for (int i = 0; i < options_.closing_key_discards; ++i) platform_.keyboard.Discard();
  platform_.display.Flush();
}

}  // namespace zelmar
