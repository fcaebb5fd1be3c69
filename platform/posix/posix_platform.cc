#include "platform/posix/posix_platform.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/fd_sink.h"
#include "platform/posix/locale_codeset.h"
#include "platform/posix/output_wait.h"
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

constexpr int kDescriptorsForFiles = 2;  // pi.txt and prn.txt
constexpr int kScreenGraceMilliseconds = 500;

// A screen that can no longer be written ends the run: a terminal that has hung up as if SIGHUP
// had come, a pipe whose reader has gone as if SIGPIPE had (which is ignored so that file faults
// come back as error numbers). Other faults, such as a full disk under a transcript, only lose
// the transcript.
void OnScreenWriteFailure(int error) {
  if (error == EIO) ProcessRequestFlags().Terminate(128 + SIGHUP);
  if (error == EPIPE) ProcessRequestFlags().Terminate(128 + SIGPIPE);
}

}  // namespace

struct PosixPlatform::Parts {
  Parts();
  std::unique_ptr<ScreenRenderer> MakeRenderer(OutputMode mode, bool utf8);
  std::unique_ptr<PosixKeyboard> MakeKeyboard(bool input_is_terminal);
  void TakeBackTerminal();

  TerminalGuard guard;
  // A break or a request to end leaves the screen half a second to drain before it gives up on
  // a standard output that nobody reads.
  FdSink stdout_sink{STDOUT_FILENO,
                     OutputWait(ProcessRequestFlags(), {}, kScreenGraceMilliseconds)};
  BufferedOutput output{stdout_sink, OnScreenWriteFailure};
  std::unique_ptr<ScreenRenderer> display;
  std::unique_ptr<PosixKeyboard> keyboard;
  PosixClock clock;
  // A wait for the reader of a FIFO, or for room in it, shows the screen as it stands first.
  OutputWait file_wait{ProcessRequestFlags(), [this] { display->Flush(); }};
  PosixFileSystem files{file_wait};
  PrinterFile printer{file_wait};
  std::unique_ptr<Platform> platform;
  bool screen_drawn = false;
  bool finished = false;
};

PosixPlatform::Parts::Parts() {
  const bool utf8 = CodesetIsUtf8(EnvironmentCodeset());
  // Not at the cost of the result file and the printer: under a tight descriptor limit the waits
  // do without the pipe.
  ProcessWakePipe().Open(kDescriptorsForFiles);
  InstallSignalHandlers();
  // A run that ends through exit() rather than Finish still gives the terminal back.
  std::atexit(RestoreTerminalFromSignal);
  const bool input_is_terminal = isatty(STDIN_FILENO) == 1;
  const bool output_is_terminal = isatty(STDOUT_FILENO) == 1;
  keyboard = MakeKeyboard(input_is_terminal);
  display = MakeRenderer(ChooseOutputMode(output_is_terminal, std::getenv("TERM")), utf8);
  platform = std::make_unique<Platform>(
      Platform{*display, *keyboard, clock, files, printer, input_is_terminal, output_is_terminal});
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

PosixPlatform::~PosixPlatform() { Finish(0); }

Platform& PosixPlatform::platform() { return *parts_->platform; }

int PosixPlatform::Finish(int status) {
  Parts& parts = *parts_;
  if (parts.finished) return status;
  parts.display->Finish();
  parts.guard.ForgetScreen();
  // The reader stops before the modes go back, so that it takes none of the shell's input.
  parts.keyboard->Stop();
  parts.guard.RestoreModes();
  parts.finished = true;
  // A request to end that came while the end was shown (a reader gone from standard output, a
  // terminating signal) decides the status, as the signal's default action would have.
  const int terminate_status = ProcessRequestFlags().terminate_status();
  return terminate_status != 0 ? terminate_status : status;
}

}  // namespace zelmar
