// Runs whose memory runs out and stays out: from a chosen moment on, every allocation of the
// program fails (failing_allocator.h). Whatever then ends the run (no memory, a file fault, a
// break, the end of the input), its report, the closing prompt, the copies of the report line and
// the end of the screen are made whole without trying a single allocation, and the result file
// is closed with what it holds. The screen goes through the renderers the real program uses;
// what they write is replayed on a terminal in memory or read as the transcript.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "driver/programs.h"
#include "driver/run.h"
#include "platform/terminal/buffered_output.h"
#include "platform/terminal/dialogue_echo.h"
#include "platform/terminal/transcript_renderer.h"
#include "platform/terminal/window_renderer.h"
#include "tests/driver/failing_allocator.h"
#include "tests/platform/renderer_fixture.h"
#include "tests/support/ecma48_decoder.h"
#include "tests/support/fake_platform.h"
#include "tests/support/platform_wrappers.h"
#include "tests/support/report_line.h"
#include "tests/support/scripted_run.h"

namespace zelmar::testing {
namespace {

/// Where the screen goes, as the real program chooses it.
enum class Output {
  kTerminal,           ///< drawn on a terminal window that holds the console
  kShrinkingTerminal,  ///< drawn until the window gets too small at the closing key wait
  kDumbTerminal,       ///< a transcript that shows the row under the cursor at key waits
  kRedirected,         ///< a transcript in a file, the dialogue echoed on standard error
};

/// When memory runs out.
enum class Moment {
  kAllocation,  ///< at a given allocation of the run
  kRunStart,    ///< before the question is asked
  kReplyTaken,  ///< the prompt has its reply: the digit arrays come next
  kStartTime,   ///< the arrays are made, and the start time is taken
  kFileCreate,  ///< the result file is about to be created
  kFileOpen,    ///< the result file has just been created
};

/// The result file's operation that fails (see FakeFileSystem): the sync of its close.
constexpr int kCloseSync = -1;

struct RunSetup {
  const ProgramConfig* program;
  const char* reply;  ///< nullptr: the input ends before any reply
  Output output;
  bool echo = false;               ///< the printer echo switched on at the first break check
  int failing_file_operation = 0;  ///< 0 for none, or kCloseSync
  int file_error = 0;
  long break_at_check = 0;
};

constexpr std::string_view kClosingPrompt = "Hit any key to return to system";

/// A row as a terminal or a transcript shows it: code 2 as the done-mark glyph.
std::string Shown(const std::string& row) {
  std::string shown;
  for (const char c : row) shown += c == '\x02' ? std::string("\u263B") : std::string(1, c);
  return shown;
}

/// The screen's rows down to the last that holds anything, a line each, as a transcript has them.
std::string Transcript(const FakeDisplay& screen) {
  std::string text;
  for (int row = 1; row <= screen.cells().LastNonBlankRow(); ++row) {
    text += Shown(screen.cells().RowText(row)) + "\n";
  }
  return text;
}

/// What a dumb terminal shows of `bytes`: backspaces step back one character, and what follows
/// overwrites. Lines end with "\n".
std::string ShownByDumbTerminal(std::string_view bytes) {
  std::vector<std::vector<std::string>> lines(1);
  std::size_t column = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string glyph(bytes.substr(i, length));
    i += length;
    if (glyph == "\n") {
      lines.emplace_back();
      column = 0;
    } else if (glyph == "\b") {
      if (column > 0) --column;
    } else {
      if (column == lines.back().size()) lines.back().emplace_back();
      lines.back()[column++] = glyph;
    }
  }
  std::string text;
  for (std::size_t l = 0; l + 1 < lines.size(); ++l) {
    std::string line;
    for (const std::string& glyph : lines[l]) line += glyph;
    text += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
  }
  return text;
}

/// The screen as the program draws it: kept as cells by the fake display, and turned into bytes
/// by the renderer the real program would use.
class ScreenUnderTest final : public testing::DisplayWrapper {
 public:
  ScreenUnderTest(FakeDisplay& cells, ScreenRenderer& renderer, std::function<void()> reply_taken)
      : DisplayWrapper(renderer), cells_(cells), reply_taken_(std::move(reply_taken)) {}

  void Clear(Colour colour) override {
    cells_.Clear(colour);
    DisplayWrapper::Clear(colour);
  }
  void Put(int row, int column, unsigned char ch, Colour colour) override {
    cells_.Put(row, column, ch, colour);
    DisplayWrapper::Put(row, column, ch, colour);
  }
  void ScrollUp(Colour colour) override {
    cells_.ScrollUp(colour);
    DisplayWrapper::ScrollUp(colour);
  }
  void MoveCursor(int row, int column) override {
    cells_.MoveCursor(row, column);
    DisplayWrapper::MoveCursor(row, column);
  }
  void ReplyTaken() override {
    reply_taken_();
    DisplayWrapper::ReplyTaken();
  }

 private:
  FakeDisplay& cells_;
  std::function<void()> reply_taken_;
};

/// The fake keyboard, and a window that gets too small while the closing key is awaited.
class KeyboardUnderTest final : public testing::KeyboardWrapper {
 public:
  KeyboardUnderTest(Keyboard& keys, const FakeDisplay& screen)
      : KeyboardWrapper(keys), screen_(screen) {}

  Key ReadKey() override {
    const bool closing = ClosingPromptShown();
    if (closing && shrinking_window != nullptr) {
      shrinking_window->Show(false, 40);
      shrinking_window = nullptr;
    }
    const Key key = KeyboardWrapper::ReadKey();
    if (closing && key.kind == Key::Kind::kByte) closing_key = key.byte;
    return key;
  }

  WindowRenderer* shrinking_window = nullptr;
  /// The key that answered the closing prompt, 0 for none.
  unsigned char closing_key = 0;

 private:
  bool ClosingPromptShown() const {
    // The test's own look at the screen, not the program's memory.
    const testing::OutsideWorld outside;
    return screen_.cells().RowText(screen_.cursor_row) == kClosingPrompt;
  }

  const FakeDisplay& screen_;
};

/// The fake clock; memory may run out as the start time is taken, once the arrays are made.
class ClockUnderTest final : public testing::ClockWrapper {
 public:
  ClockUnderTest(Clock& clock, Moment moment) : ClockWrapper(clock), moment_(moment) {}

  TimeOfDay Now() override {
    if (moment_ == Moment::kStartTime && ++readings_ == 1) testing::RunOutOfMemory();
    return ClockWrapper::Now();
  }

 private:
  Moment moment_;
  int readings_ = 0;
};

/// The fake file system, with memory running out as the result file is created or just after.
class FilesUnderTest final : public testing::FileSystemWrapper {
 public:
  FilesUnderTest(FileSystem& files, Moment moment) : FileSystemWrapper(files), moment_(moment) {}

  int Create(std::string_view dos_path, std::unique_ptr<OutputFile>& file) override {
    if (moment_ == Moment::kFileCreate) testing::RunOutOfMemory();
    const int error = FileSystemWrapper::Create(dos_path, file);
    if (moment_ == Moment::kFileOpen && error == 0) testing::RunOutOfMemory();
    return error;
  }

 private:
  Moment moment_;
};

/// One run of `setup` whose memory runs out at `moment` (at allocation `allocation` for
/// Moment::kAllocation; 0 for never), with everything the program would be given made before.
class NoMemoryRun {
 public:
  NoMemoryRun(const RunSetup& setup, Moment moment, long allocation = 0)
      : setup_(setup),
        keyboard_(fakes.keyboard, fakes.display),
        clock_(fakes.clock, moment),
        files_(fakes.files, moment) {
    MakeRenderer();
    if (setup.reply != nullptr) {
      // A break empties the keyboard once more before the closing prompt does.
      testing::ScriptKeys(fakes.keyboard, setup.reply, setup.break_at_check != 0 ? 2 : 1);
    }
    if (setup.echo) fakes.keyboard.RequestAt(1, {.echo_toggles = 1});
    if (setup.break_at_check != 0) {
      fakes.keyboard.RequestAt(setup.break_at_check, {.break_requested = true});
    }
    if (setup.failing_file_operation != 0) {
      fakes.files.FailAt(setup.failing_file_operation, setup.file_error);
    }
    const bool output_is_console = setup.output != Output::kRedirected;
    Platform platform{
        *screen_,          keyboard_,         clock_, files_, fakes.printer, /*input=*/true,
        output_is_console, &fakes.report_copy};

    testing::ArmAllocationFault({testing::Counted::kEvery, allocation, /*lasting=*/true});
    if (moment == Moment::kRunStart) testing::RunOutOfMemory();
    reply_is_taken_ = [this, moment] {
      reply_taken_ = true;
      if (moment == Moment::kReplyTaken) testing::RunOutOfMemory();
    };
    try {
      status = RunProgram(*setup.program, platform);
      // What PosixPlatform::Finish does once the run has ended.
      screen_->Finish();
    } catch (const std::bad_alloc&) {
      escaped = true;
    }
    refused = testing::RefusedAllocations();
    testing::DisarmAllocationFault();
  }

  /// The row that ends the run (its fatal-error report or "*Break*") and what it says; 0 and ""
  /// when there is none.
  std::pair<int, std::string> Ending() const {
    for (int row = 1; row <= 25; ++row) {
      const std::string text = fakes.display.Row(row);
      if (text.ends_with("*Break*")) return {row, "*Break*"};
      if (std::string message = testing::ReportMessage(text, setup_.program->module_name);
          !message.empty()) {
        return {row, message};
      }
    }
    return {0, ""};
  }
  bool Completed() const {
    return fakes.display.Text().find("(Look in C:\\PI.TXT for full readout.)") != std::string::npos;
  }

  /// Everything a person or a script sees of a run that ended with `message`, `complete_file`
  /// being the result file of the same run to its end.
  void ExpectEndedWith(const std::string& message, const std::string& complete_file,
                       const std::string& trial) const;

  FakePlatform fakes;
  int status = -1;
  long refused = 0;
  /// Whether an allocation failure escaped the run and the end of its screen.
  bool escaped = false;

 private:
  void MakeRenderer();
  void ExpectScreenShown(const std::string& trial) const;

  RunSetup setup_;
  RendererOutput stdout_;
  RendererOutput stderr_;
  std::int64_t now_ms_ = 0;
  std::unique_ptr<ScreenRenderer> renderer_;
  std::function<void()> reply_is_taken_;
  bool reply_taken_ = false;
  std::unique_ptr<ScreenUnderTest> screen_;
  KeyboardUnderTest keyboard_;
  ClockUnderTest clock_;
  FilesUnderTest files_;
};

void NoMemoryRun::MakeRenderer() {
  // The renderers' clock moves a little at every look, so that some output is written on the way.
  auto now = [this] { return now_ms_ += 3; };
  switch (setup_.output) {
    case Output::kTerminal:
    case Output::kShrinkingTerminal: {
      auto window = std::make_unique<WindowRenderer>(
          stdout_.out, WindowRenderer::Options{true, true, now, nullptr}, true, 80);
      if (setup_.output == Output::kShrinkingTerminal) keyboard_.shrinking_window = window.get();
      renderer_ = std::move(window);
      break;
    }
    case Output::kDumbTerminal:
      renderer_ = std::make_unique<TranscriptRenderer>(
          stdout_.out, TranscriptRenderer::Options{true, true, now});
      break;
    case Output::kRedirected:
      renderer_ = std::make_unique<DialogueEcho>(
          std::make_unique<TranscriptRenderer>(stdout_.out,
                                               TranscriptRenderer::Options{true, false, now}),
          std::make_unique<TranscriptRenderer>(stderr_.out,
                                               TranscriptRenderer::Options{true, true, now}));
      break;
  }
  screen_ =
      std::make_unique<ScreenUnderTest>(fakes.display, *renderer_, [this] { reply_is_taken_(); });
}

void NoMemoryRun::ExpectEndedWith(const std::string& message, const std::string& complete_file,
                                  const std::string& trial) const {
  const bool is_break = message == "*Break*";
  ASSERT_FALSE(escaped) << trial << ": no memory for the report itself";
  EXPECT_EQ(status, is_break ? 0 : setup_.program->fatal_exit_status) << trial;
  const auto [row, shown_message] = Ending();
  ASSERT_EQ(shown_message, message) << trial << ", the screen:\n" << fakes.display.Text();
  const std::string line = fakes.display.Row(row);
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const auto& cell = fakes.display.cell(r, c);
      if (cell.ch == ' ') continue;
      EXPECT_EQ(cell.colour, cell.ch == 2 ? Screen::kBrightWhite : Screen::kWhite)
          << trial << ": row " << r << ", column " << c;
    }
  }
  const bool closing_prompt = setup_.output != Output::kRedirected;
  const int prompt_row = row + (is_break ? 1 : 2);
  EXPECT_EQ(fakes.display.Row(prompt_row), closing_prompt ? kClosingPrompt : "") << trial;
  if (!is_break) {
    EXPECT_EQ(fakes.display.Row(row + 1), "") << trial;
  }
  EXPECT_EQ(keyboard_.closing_key, closing_prompt ? 'x' : 0) << trial << ": the closing key";
  EXPECT_EQ(fakes.report_copy.lines, !is_break && !closing_prompt ? line + "\n" : "")
      << trial << ": the report line on standard error when the screen is not the console";
  if (setup_.echo) {
    const std::string echoed =
        (is_break ? "*Break*" : "\r\n" + line + "\r\n") +
        (closing_prompt ? "\r\n" + std::string(kClosingPrompt) + "\r\n" : std::string());
    EXPECT_TRUE(fakes.printer.printed.ends_with(echoed)) << trial << ": the printer got\n"
                                                         << fakes.printer.printed;
  }
  EXPECT_EQ(fakes.files.open_files, 0) << trial;
  if (const auto file = fakes.files.files.find("c:\\pi.txt"); file != fakes.files.files.end()) {
    EXPECT_TRUE(complete_file.starts_with(file->second)) << trial << ": the file is a prefix";
  }
  ExpectScreenShown(trial);
}

/// What the renderer made of the screen matches the screen model, and the terminal is given back.
void NoMemoryRun::ExpectScreenShown(const std::string& trial) const {
  const std::string bytes = stdout_.sink.All();
  switch (setup_.output) {
    case Output::kTerminal: {
      Ecma48Decoder terminal;
      terminal.Feed(bytes);
      for (int row = 1; row <= 25; ++row) {
        ASSERT_EQ(terminal.RowText(row), Shown(fakes.display.cells().RowText(row)))
            << trial << ", row " << row;
        for (int column = 1; column <= 80; ++column) {
          if (fakes.display.cell(row, column).ch == ' ') continue;
          EXPECT_EQ(terminal.cell(row, column).pen.Attribute(),
                    fakes.display.cell(row, column).colour)
              << trial << ", row " << row << ", column " << column;
        }
      }
      EXPECT_TRUE(terminal.unknown.empty()) << trial;
      EXPECT_TRUE(terminal.auto_wrap && terminal.cursor_visible) << trial;
      EXPECT_EQ(terminal.top_margin, 1) << trial;
      EXPECT_EQ(terminal.bottom_margin, 25) << trial;
      EXPECT_TRUE(terminal.pen.DefaultColours()) << trial;
      EXPECT_EQ(terminal.cursor_row, fakes.display.cells().LastNonBlankRow() + 1) << trial;
      EXPECT_EQ(terminal.cursor_column, 1) << trial;
      break;
    }
    case Output::kShrinkingTerminal: {
      // Given up for the transcript: the window erased, the cursor at its top left, then rows.
      constexpr std::string_view kGivenUp = "\x1b[2J\x1b[1;1H";
      const std::size_t given_up = bytes.rfind(kGivenUp);
      ASSERT_NE(given_up, std::string::npos) << trial;
      EXPECT_EQ(ShownByDumbTerminal(bytes.substr(given_up + kGivenUp.size())),
                Transcript(fakes.display))
          << trial;
      break;
    }
    case Output::kDumbTerminal:
      EXPECT_EQ(ShownByDumbTerminal(bytes), Transcript(fakes.display)) << trial;
      break;
    case Output::kRedirected: {
      EXPECT_EQ(bytes, Transcript(fakes.display)) << trial;
      // The echo on standard error holds the dialogue: the question and its reply, or all of a
      // run that never took one.
      const std::string transcript = Transcript(fakes.display);
      const std::string dialogue =
          reply_taken_ ? transcript.substr(0, transcript.find('\n') + 1) : transcript;
      EXPECT_EQ(ShownByDumbTerminal(stderr_.sink.All()), dialogue) << trial;
      break;
    }
  }
}

/// A run of `setup` to its end with all the memory it wants.
struct CompleteRun {
  explicit CompleteRun(const RunSetup& setup) {
    const NoMemoryRun complete(setup, Moment::kAllocation);
    EXPECT_TRUE(complete.Completed()) << setup.program->module_name << " " << setup.reply;
    file = complete.fakes.files.files.at("c:\\pi.txt");
    file_operations = complete.fakes.files.operations;
  }
  std::string file;
  int file_operations = 0;
};

std::string Name(const RunSetup& setup) {
  constexpr const char* kOutputs[] = {" on a terminal", " on a shrinking terminal",
                                      " on a dumb terminal", " redirected"};
  return std::string(setup.program->program_name) + kOutputs[static_cast<int>(setup.output)] +
         (setup.echo ? ", echo on" : "");
}

TEST(NoMemoryLeft, FromAnyAllocationOnTheRunEndsWithTheWholeOutOfMemoryReport) {
  const RunSetup setups[] = {
      {&kZelmarB, "52", Output::kTerminal},
      {&kZelmar48, "52", Output::kShrinkingTerminal},
      {&kZelmar48Second, "68", Output::kRedirected, /*echo=*/true},
      {&kZelmarB, "-8", Output::kDumbTerminal, /*echo=*/true},
  };
  for (const RunSetup& setup : setups) {
    const std::string complete_file = CompleteRun(setup).file;
    long allocation = 1;
    for (;; ++allocation) {
      const std::string trial =
          Name(setup) + ", memory gone from allocation " + std::to_string(allocation) + " on";
      const NoMemoryRun run(setup, Moment::kAllocation, allocation);
      if (run.refused == 0) {
        // Past the last allocation: the rest of the run needs no memory at all.
        EXPECT_TRUE(run.Completed()) << trial;
        EXPECT_EQ(run.fakes.files.files.at("c:\\pi.txt"), complete_file) << trial;
        break;
      }
      EXPECT_EQ(run.refused, 1) << trial << ": only the allocation that ended the run was tried";
      run.ExpectEndedWith("Out of memory", complete_file, trial);
    }
    EXPECT_GT(allocation, 3) << Name(setup) << ": the arrays and the result file at least";
    RecordProperty(Name(setup), std::to_string(allocation - 1) + " allocations");
  }
}

TEST(NoMemoryLeft, TheOtherWaysToEndAreReportedWholeWithNoMemoryLeft) {
  struct Case {
    const char* name;
    RunSetup setup;
    Moment moment;
    const char* message;
  };
  const Case cases[] = {
      // The result file's operations: 1 the open, then its writes.
      {"a full disk at the first write of the result file",
       {&kZelmar48Second, "68", Output::kTerminal, true, 2, ENOSPC},
       Moment::kFileOpen,
       "Disk full"},
      {"a full disk as the result file is closed",
       {&kZelmarB, "52", Output::kRedirected, false, kCloseSync, ENOSPC},
       Moment::kFileOpen,
       "Disk full"},
      {"a result file in use by another run",
       {&kZelmarB, "52", Output::kDumbTerminal, false, 1, EBUSY},
       Moment::kFileCreate,
       "Permission denied"},
      {"a break while computing",
       {&kZelmar48, "52", Output::kShrinkingTerminal, true, 0, 0, 30},
       Moment::kStartTime,
       "*Break*"},
      {"the input ending before a reply",
       {&kZelmarB, nullptr, Output::kRedirected, true},
       Moment::kRunStart,
       "Input past end of file"},
  };
  for (const Case& c : cases) {
    const CompleteRun complete(
        {c.setup.program, c.setup.reply == nullptr ? "52" : c.setup.reply, c.setup.output});
    RunSetup setup = c.setup;
    // The close is a sync, then the close itself: the last operation of all.
    if (setup.failing_file_operation == kCloseSync) {
      setup.failing_file_operation = complete.file_operations - 1;
    }
    const NoMemoryRun run(setup, c.moment);
    EXPECT_EQ(run.refused, 0) << c.name << ": no allocation was even tried";
    run.ExpectEndedWith(c.message, complete.file, c.name);
  }
}

}  // namespace
}  // namespace zelmar::testing
