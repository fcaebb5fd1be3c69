#include "platform/posix/posix_platform.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "platform/posix/fd_sink.h"
#include "platform/posix/locale_codeset.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/printer_file.h"
#include "platform/posix/signals.h"
#include "platform/posix/stream_keyboard.h"
#include "platform/posix/terminal_guard.h"
#include "platform/posix/terminal_keyboard.h"
#include "platform/posix/wake_pipe.h"
#include "platform/terminal/buffered_output.h"
#include "platform/terminal/glyphs.h"
#include "platform/terminal/output_mode.h"
#include "platform/terminal/request_flags.h"
#include "platform/terminal/terminal_renderer.h"
#include "platform/terminal/transcript_renderer.h"

namespace zelmar {

namespace {

// A screen that can no longer be written ends the run: a terminal that has hung up as if SIGHUP
// had come, a pipe whose reader has gone as if SIGPIPE had (which is ignored so that file faults
// come back as error numbers). Other faults, such as a full disk under a transcript, end it
// through the fatal-error report; so does an I/O error of a file, which is no hang-up.
bool screen_is_terminal = false;

void OnScreenWriteFailure(int error) {
  if (error == EIO && screen_is_terminal) {
    ProcessRequestFlags().Terminate(128 + SIGHUP);
  } else if (error == EPIPE) {
    ProcessRequestFlags().Terminate(128 + SIGPIPE);
  } else {
    ProcessRequestFlags().FailOutput(error);
  }
}

class StandardErrorCopy final : public ReportCopy {
 public:
  void WriteLine(std::string_view line) override {
    if (WriteAll(STDERR_FILENO, line) == 0) WriteAll(STDERR_FILENO, "\n");
  }
};

}  // namespace

struct PosixPlatform::Parts {
  Parts();
  std::unique_ptr<ScreenRenderer> MakeRenderer(OutputMode mode, bool utf8);
  std::unique_ptr<PosixKeyboard> MakeKeyboard(bool input_is_terminal);
  void TakeBackTerminal();

  TerminalGuard guard;
  FdSink stdout_sink{STDOUT_FILENO};
  BufferedOutput output{stdout_sink, OnScreenWriteFailure};
  std::unique_ptr<ScreenRenderer> display;
  std::unique_ptr<PosixKeyboard> keyboard;
  PosixClock clock;
  PosixFileSystem files;
  PrinterFile printer;
  StandardErrorCopy report_copy;
  std::unique_ptr<Platform> platform;
  bool screen_drawn = false;
  bool finished = false;
};

PosixPlatform::Parts::Parts() {
  const bool utf8 = CodesetIsUtf8(EnvironmentCodeset());
  ProcessWakePipe().Open();
  InstallSignalHandlers();
  // A run that ends through exit() rather than Finish still gives the terminal back.
  std::atexit(RestoreTerminalFromSignal);
  const bool input_is_terminal = isatty(STDIN_FILENO) == 1;
  const bool output_is_terminal = isatty(STDOUT_FILENO) == 1;
  screen_is_terminal = output_is_terminal;
  keyboard = MakeKeyboard(input_is_terminal);
  display = MakeRenderer(ChooseOutputMode(output_is_terminal, std::getenv("TERM")), utf8);
  platform =
      std::make_unique<Platform>(Platform{*display, *keyboard, clock, files, printer,
                                          input_is_terminal, output_is_terminal, &report_copy});
}

std::unique_ptr<ScreenRenderer> PosixPlatform::Parts::MakeRenderer(OutputMode mode, bool utf8) {
  if (mode != OutputMode::kTerminal) {
    return std::make_unique<TranscriptRenderer>(
        output, TranscriptRenderer::Options{utf8, mode == OutputMode::kDumbTerminal,
                                            MonotonicMilliseconds});
  }
  auto renderer = std::make_unique<TerminalRenderer>(
      output, TerminalRenderer::Options{utf8, MonotonicMilliseconds, &guard.last_row()});
  guard.NoteScreen(STDOUT_FILENO);
  screen_drawn = true;
  renderer->Begin();
  return renderer;
}

std::unique_ptr<PosixKeyboard> PosixPlatform::Parts::MakeKeyboard(bool input_is_terminal) {
  auto on_resume = [this] { TakeBackTerminal(); };
  if (input_is_terminal && guard.EnterKeyMode(STDIN_FILENO)) {
    auto reader = std::make_unique<TerminalKeyboard>(STDIN_FILENO, ProcessRequestFlags(),
                                                     ProcessWakePipe(), on_resume);
    reader->Start();
    return reader;
  }
  return std::make_unique<StreamKeyboard>(STDIN_FILENO, ProcessRequestFlags(), ProcessWakePipe(),
                                          on_resume);
}

void PosixPlatform::Parts::TakeBackTerminal() {
  if (finished) return;
  guard.ReenterKeyMode();
  if (screen_drawn) guard.NoteScreen(STDOUT_FILENO);
  display->Redraw();
}

PosixPlatform::PosixPlatform() : parts_(std::make_unique<Parts>()) {}

PosixPlatform::~PosixPlatform() {
  try {
    Finish(0);
  } catch (const std::bad_alloc&) {
    // Unwinding already: the terminal has been given back, which is what matters now.
  }
}

Platform& PosixPlatform::platform() { return *parts_->platform; }

int PosixPlatform::Finish(int status) {
  Parts& parts = *parts_;
  if (parts.finished) return status;
  bool out_of_memory = false;
  try {
    parts.display->Finish();
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
  // A screen left unfinished still gets the leave sequence from the guard, at exit.
  if (!out_of_memory) parts.guard.ForgetScreen();
  // The reader stops before the modes go back, so that it takes none of the shell's input.
  parts.keyboard->Stop();
  parts.guard.RestoreModes();
  parts.finished = true;
  if (out_of_memory) throw std::bad_alloc();
  return status;
}

void ReportStartFailure(std::string_view line) {
  if (WriteAll(STDOUT_FILENO, line) == 0) WriteAll(STDOUT_FILENO, "\n");
  if (isatty(STDOUT_FILENO) != 1 && WriteAll(STDERR_FILENO, line) == 0) {
    WriteAll(STDERR_FILENO, "\n");
  }
}

}  // namespace zelmar
