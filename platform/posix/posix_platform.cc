#include "platform/posix/posix_platform.h"

#include <signal.h>
#include <sys/stat.h>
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
#include "platform/posix/window_size.h"
#include "platform/terminal/buffered_output.h"
#include "platform/terminal/dialogue_echo.h"
#include "platform/terminal/glyphs.h"
#include "platform/terminal/output_mode.h"
#include "platform/terminal/request_flags.h"
#include "platform/terminal/terminal_renderer.h"
#include "platform/terminal/transcript_renderer.h"
#include "platform/terminal/window_renderer.h"

namespace zelmar {

namespace {

constexpr int kDescriptorsForFiles = 2;  // pi.txt and prn.txt
constexpr int kScreenGraceMilliseconds = 500;
// The dialogue echoed on standard error is a few rows; more goes out in pieces.
constexpr std::size_t kEchoBufferBytes = 4 * 1024;

// A screen that can no longer be written ends the run: a terminal that has hung up as if SIGHUP
// had come, a pipe whose reader has gone as if SIGPIPE had (which is ignored so that file faults
// come back as error numbers). Other faults, such as a full disk under a transcript, end it
// through the fatal-error report; so does an I/O error of a file, which is no hang-up.
bool screen_is_terminal = false;

void OnScreenWriteFailure(int error) {
  // A wait for room ended by a break or a request to end: the request is acted on at the next
  // break check, and the screen output is no fault.
  if (error == EINTR) return;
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

WindowSize StandardOutputWindow() { return TerminalWindowSize(STDOUT_FILENO); }

bool HoldsConsole(const WindowSize& size) { return WindowHoldsConsole(size.rows, size.columns); }

// Standard output goes to another program (a pipe or a socket), which may own the terminal: a
// pager reads its keys and sets its modes.
bool StandardOutputIsPipe() {
  struct stat output {};
  return fstat(STDOUT_FILENO, &output) == 0 &&
         (S_ISFIFO(output.st_mode) || S_ISSOCK(output.st_mode));
}

}  // namespace

struct PosixPlatform::Parts {
  explicit Parts(bool reply_given);
  std::unique_ptr<ScreenRenderer> MakeRenderer(OutputMode mode, bool utf8, bool input_is_terminal);
  std::unique_ptr<PosixKeyboard> MakeKeyboard(bool input_is_terminal);
  void TakeBackTerminal();
  /// TakeBackTerminal, and the screen shown, if the process was continued, handed the terminal or
  /// resized since the last look.
  void TakeBackTerminalIfAsked();

  TerminalGuard guard;
  // A break or a request to end leaves the screen half a second to drain before it gives up on
  // a standard output that nobody reads.
  FdSink stdout_file{STDOUT_FILENO,
                     OutputWait(ProcessRequestFlags(), {}, kScreenGraceMilliseconds)};
  TerminalSink stdout_terminal{STDOUT_FILENO,
                               OutputWait(ProcessRequestFlags(), {}, kScreenGraceMilliseconds)};
  BufferedOutput output{isatty(STDOUT_FILENO) == 1 ? static_cast<ByteSink&>(stdout_terminal)
                                                   : static_cast<ByteSink&>(stdout_file),
                        OnScreenWriteFailure};
  // The dialogue on standard error, when standard output is not the terminal.
  TerminalSink stderr_terminal{STDERR_FILENO,
                               OutputWait(ProcessRequestFlags(), {}, kScreenGraceMilliseconds)};
  BufferedOutput echo_output{stderr_terminal, OnScreenWriteFailure, kEchoBufferBytes};
  std::unique_ptr<ScreenRenderer> display;
  // The display when it is drawn on a terminal; null for a transcript.
  WindowRenderer* window = nullptr;
  std::unique_ptr<PosixKeyboard> keyboard;
  PosixClock clock;
  // A wait for the reader of a FIFO, or for room in it, shows the screen as it stands first, and
  // takes the terminal back meanwhile if it is handed back (`fg`) or resized during the wait.
  OutputWait file_wait{ProcessRequestFlags(), [this] { display->Flush(); }, 0,
                       [this] { TakeBackTerminalIfAsked(); }};
  PosixFileSystem files{file_wait};
  PrinterFile printer{file_wait};
  StandardErrorCopy report_copy;
  std::unique_ptr<Platform> platform;
  bool finished = false;
};

PosixPlatform::Parts::Parts(bool reply_given) {
  const bool utf8 = CodesetIsUtf8(EnvironmentCodeset());
  // Not at the cost of the result file and the printer: under a tight descriptor limit the waits
  // do without the pipe.
  ProcessWakePipe().Open(kDescriptorsForFiles);
  InstallSignalHandlers();
  // A run that ends through exit() rather than Finish still gives the terminal back.
  std::atexit(RestoreTerminalFromSignal);
  const bool output_is_terminal = isatty(STDOUT_FILENO) == 1;
  // With the reply on the command line and the output piped on, the run needs no key and the
  // terminal is left alone: no mode change, no read, no dialogue on standard error. A break then
  // comes as SIGINT only, and there is no closing prompt, as for any redirected output.
  const bool leave_terminal = reply_given && !output_is_terminal && StandardOutputIsPipe();
  const bool input_is_terminal = !leave_terminal && isatty(STDIN_FILENO) == 1;
  screen_is_terminal = output_is_terminal;
  keyboard = MakeKeyboard(input_is_terminal);
  display = MakeRenderer(ChooseOutputMode(output_is_terminal, std::getenv("TERM")), utf8,
                         input_is_terminal);
  platform =
      std::make_unique<Platform>(Platform{*display, *keyboard, clock, files, printer,
                                          input_is_terminal, output_is_terminal, &report_copy});
}

std::unique_ptr<ScreenRenderer> PosixPlatform::Parts::MakeRenderer(OutputMode mode, bool utf8,
                                                                   bool input_is_terminal) {
  const MillisecondClock flush_clock = FlushTimerClock();
  if (mode == OutputMode::kDumbTerminal) {
    return std::make_unique<TranscriptRenderer>(
        output, TranscriptRenderer::Options{utf8, true, flush_clock});
  }
  if (mode == OutputMode::kTranscript) {
    auto transcript = std::make_unique<TranscriptRenderer>(
        output, TranscriptRenderer::Options{utf8, false, flush_clock});
    if (!input_is_terminal || isatty(STDERR_FILENO) != 1) return transcript;
    return std::make_unique<DialogueEcho>(
        std::move(transcript),
        std::make_unique<TranscriptRenderer>(echo_output,
                                             TranscriptRenderer::Options{utf8, true, flush_clock}));
  }
  const WindowSize size = StandardOutputWindow();
  const bool holds_console = HoldsConsole(size);
  if (holds_console) guard.NoteScreen(STDOUT_FILENO);
  auto renderer = std::make_unique<WindowRenderer>(
      output,
      WindowRenderer::Options{utf8, ColoursWanted(std::getenv("NO_COLOR")), flush_clock,
                              &guard.last_row()},
      holds_console, size.columns);
  window = renderer.get();
  return renderer;
}

std::unique_ptr<PosixKeyboard> PosixPlatform::Parts::MakeKeyboard(bool input_is_terminal) {
  auto on_resume = [this] { TakeBackTerminal(); };
  if (input_is_terminal && guard.EnterKeyMode(STDIN_FILENO)) {
    auto reader = std::make_unique<TerminalKeyboard>(STDIN_FILENO, ProcessRequestFlags(),
                                                     ProcessWakePipe(), guard, on_resume);
    reader->Start();
    return reader;
  }
  return std::make_unique<StreamKeyboard>(STDIN_FILENO, ProcessRequestFlags(), ProcessWakePipe(),
                                          on_resume);
}

void PosixPlatform::Parts::TakeBackTerminal() {
  if (finished) return;
  guard.ReenterKeyMode();
  if (window == nullptr) {
    display->Redraw();
    return;
  }
  // A window too small for the console gets the transcript, until it is large enough again.
  const WindowSize size = StandardOutputWindow();
  const bool holds_console = HoldsConsole(size);
  if (holds_console) guard.NoteScreen(STDOUT_FILENO);
  window->Show(holds_console, size.columns);
  if (!window->drawn()) guard.ForgetScreen();
}

void PosixPlatform::Parts::TakeBackTerminalIfAsked() {
  const bool resumed = ProcessRequestFlags().TakeResumed();
  const bool window_changed = ProcessRequestFlags().TakeWindowChanged();
  if (!resumed && !window_changed) return;
  TakeBackTerminal();
  display->Flush();
}

PosixPlatform::PosixPlatform(bool reply_given) : parts_(std::make_unique<Parts>(reply_given)) {}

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
  // A request to end that came while the end was shown (a terminal that hung up, a reader gone
  // from standard output, a terminating signal) decides the status, as the signal's default
  // action would have.
  if (const int terminate_status = ProcessRequestFlags().terminate_status();
      terminate_status != 0) {
    return terminate_status;
  }
  return status;
}

void ReportStartFailure(std::string_view line) {
  if (WriteAll(STDOUT_FILENO, line) == 0) WriteAll(STDOUT_FILENO, "\n");
  if (isatty(STDOUT_FILENO) != 1 && WriteAll(STDERR_FILENO, line) == 0) {
    WriteAll(STDERR_FILENO, "\n");
  }
}

}  // namespace zelmar
