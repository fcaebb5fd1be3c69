/*
 * Keeps one of two renderers over a shared output and, when the window's fit changes, builds the
 * other from its predecessor's cells and cursor.
 */
#include "platform/terminal/window_renderer.h"

namespace zelmar {

WindowRenderer::WindowRenderer(BufferedOutput& out, Options options, bool holds_console)
    : out_(out), options_(std::move(options)) {
  if (holds_console) {
    MakeConsole();
    console_->Begin();
  } else {
    MakeTranscript();
  }
}

void WindowRenderer::Show(bool holds_console) {
  if (holds_console && console_) {
    // The terminal resets its scrolling area when the window changes, and may have moved or
    // cut what it showed.
    console_->Redraw();
  } else if (holds_console) {
    MakeConsole();
    // The cells are passed by reference, so the transcript is destroyed only afterwards.
    console_->TakeOver(transcript_->cells(), transcript_->cursor_row(),
                       transcript_->cursor_column());
    transcript_.reset();
  } else if (console_) {
    // Comes first so that the mode resets and the erase precede the transcript's rows in the
    // output; the grid stays intact for TakeOver.
    console_->GiveUp();
    MakeTranscript();
    transcript_->TakeOver(console_->cells(), console_->cursor_row(), console_->cursor_column());
    console_.reset();
  }
}

ScreenRenderer& WindowRenderer::Active() {
  if (console_) return *console_;
  return *transcript_;
}

void WindowRenderer::MakeConsole() {
  console_.emplace(out_, TerminalRenderer::Options{options_.utf8, options_.colours, options_.now,
                                                   options_.last_row});
}

void WindowRenderer::MakeTranscript() {
  // With show_cursor_row true, TakeOver shows the rows at once.
  transcript_.emplace(out_, TranscriptRenderer::Options{options_.utf8, true, options_.now});
}

}  // namespace zelmar
