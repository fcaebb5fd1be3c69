#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/terminal/buffered_output.h"
#include "platform/terminal/screen_renderer.h"
#include "platform/terminal/terminal_renderer.h"
#include "platform/terminal/transcript_renderer.h"

namespace zelmar {

/// The screen on a terminal window whose size may change: the console drawn (TerminalRenderer)
/// while the window holds it, the plain transcript with the row under the cursor shown at key
/// waits and the row the program works on at each flush where it fits (TranscriptRenderer) while
/// it is narrower or shorter, so that the terminal's own wrapping keeps every character, no text
/// is shown wrong and the spinner still turns. A change either way shows the
/// screen whole in the new form. Either form is made in place, so that not even a change of the
/// window allocates.
class WindowRenderer final : public ScreenRenderer {
 public:
  /// The console's options; the transcript takes its glyphs and clock from them too.
  using Options = TerminalRenderer::Options;

  /// Begins in the form the window takes: the console's modes set, or the transcript. `columns`
  /// is the window's width (0 when the terminal does not tell).
  WindowRenderer(BufferedOutput& out, Options options, bool holds_console, int columns);

  /// Whether the console is drawn (its scrolling area and auto-wrap are in force), rather than
  /// the transcript written.
  bool drawn() const { return console_.has_value(); }
  /// The window may have changed (its size, or the process was continued): the console drawn
  /// whole, modes included, when the window `holds_console`; else the transcript goes on, and
  /// a console drawn until now is given up for it. `columns` is the window's width now.
  void Show(bool holds_console, int columns);

  void Clear(Colour colour) override { Active().Clear(colour); }
  void Put(int row, int column, unsigned char ch, Colour colour) override {
    Active().Put(row, column, ch, colour);
  }
  void ScrollUp(Colour colour) override { Active().ScrollUp(colour); }
  void MoveCursor(int row, int column) override { Active().MoveCursor(row, column); }
  void LineEnded() override { Active().LineEnded(); }
  void Flush() override { Active().Flush(); }
  void BeforeKeyWait() override { Active().BeforeKeyWait(); }
  void Redraw() override { Show(drawn(), columns_); }
  void Finish() override { Active().Finish(); }

 private:
  ScreenRenderer& Active();
  void MakeConsole();
  void MakeTranscript(int columns);

  BufferedOutput& out_;
  Options options_;
  // The window's width as last told.
  int columns_ = 0;
  // Exactly one of the two is there.
  std::optional<TerminalRenderer> console_;
  std::optional<TranscriptRenderer> transcript_;
};

}  // namespace zelmar
