#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/screen.h"
#include "platform/platform.h"
#include "run_guards/fatal_error.h"

namespace zelmar {

struct ConsoleOptions {
  /// The program's name in the fatal-error report.
  const char* module_name = "ZELMAR_B";
  /// How often the keyboard is emptied after the closing prompt's key press.
  int closing_key_discards = 1;
};

/// Everything a run says and hears: the screen, the break check, the prompt, the clock, the result
/// file system, and the two abnormal ends with their closing prompt.
class Console {
 public:
  Console(Platform& platform, ConsoleOptions options);

  Screen& screen() { return screen_; }
  FileSystem& files() { return platform_.files; }

  /// Acts on the keyboard's requests: throws BreakRequest or TerminateRequest, holds during a
  /// pause, switches the printer echo.
  void BreakCheck() {
    if (platform_.keyboard.NothingPending()) [[likely]]
      return;
    const KeyRequests requests = platform_.keyboard.TakeRequests();
    if (requests.Any()) [[unlikely]]
      Act(requests);
  }

  /// The prompt and its reply; a `given` reply stands for the first line typed.
  std::int32_t AskInteger(std::string_view prompt,
                          std::optional<std::string_view> given = std::nullopt);
  /// Seconds since midnight, single precision.
  float ClockReading();

  /// The fatal-error report, then the closing prompt where due. The report line goes to the
  /// platform's report copy too when standard output is not the console.
  void ReportFatal(const FatalError& error);
  /// "*Break*" at the cursor, then the closing prompt where due.
  void ReportBreak();
  /// Shows everything written so far.
  void Flush() { platform_.display.Flush(); }
  /// Shows the rest of the screen at the end of a run; throws FatalError when the screen's output
  /// has failed for another reason than a reader gone or a terminal hung up.
  void FinishScreen();

 private:
  void Act(const KeyRequests& requests);
  [[noreturn]] static void ThrowOutputError(int error);
  void ClosingPrompt();

  Platform& platform_;
  ConsoleOptions options_;
  Screen screen_;
};

}  // namespace zelmar
