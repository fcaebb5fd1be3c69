#include "platform/terminal/window_renderer.h"

namespace zelmar {

WindowRenderer::WindowRenderer(BufferedOutput& out, Options options, bool holds_console,
                               int columns)
    : out_(out), options_(std::move(options)), columns_(columns) {
  if (holds_console) {
    MakeConsole();
    console_->Begin();
  } else {
    MakeTranscript(columns);
  }
}

void WindowRenderer::Show(bool holds_console, int columns) {
  columns_ = columns;
  if (holds_console && console_) {
    // The terminal resets its scrolling area when the window changes, and may have moved or
    // cut what it showed.
    console_->Redraw();
  } else if (holds_console) {
    MakeConsole();
    console_->TakeOver(transcript_->cells(), transcript_->cursor_row(),
                       transcript_->cursor_column());
    transcript_.reset();
  } else if (console_) {
    console_->GiveUp();
    MakeTranscript(columns);
    transcript_->TakeOver(console_->cells(), console_->cursor_row(), console_->cursor_column());
    console_.reset();
  } else {
    // Still too small: the transcript goes on, in the window's new width.
    transcript_->SetWindowColumns(columns);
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

void WindowRenderer::MakeTranscript(int columns) {
  transcript_.emplace(out_,
                      TranscriptRenderer::Options{options_.utf8, true, options_.now, columns});
}

}  // namespace zelmar
