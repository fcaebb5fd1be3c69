#include "platform/terminal/window_renderer.h"

namespace zelmar {

WindowRenderer::WindowRenderer(BufferedOutput& out, Options options, bool holds_console)
    : out_(out), options_(std::move(options)) {
  if (holds_console) {
    console_ = MakeConsole();
    console_->Begin();
  } else {
    transcript_ = MakeTranscript();
  }
}

void WindowRenderer::Show(bool holds_console) {
  if (holds_console && console_ != nullptr) {
    // The terminal resets its scrolling area when the window changes, and may have moved or
    // cut what it showed.
    console_->Redraw();
  } else if (holds_console) {
    console_ = MakeConsole();
    console_->TakeOver(transcript_->cells(), transcript_->cursor_row(),
                       transcript_->cursor_column());
    transcript_.reset();
  } else if (console_ != nullptr) {
    console_->GiveUp();
    transcript_ = MakeTranscript();
    transcript_->TakeOver(console_->cells(), console_->cursor_row(), console_->cursor_column());
    console_.reset();
  }
}

ScreenRenderer& WindowRenderer::Active() {
  if (console_ != nullptr) return *console_;
  return *transcript_;
}

std::unique_ptr<TerminalRenderer> WindowRenderer::MakeConsole() const {
  return std::make_unique<TerminalRenderer>(
      out_,
      TerminalRenderer::Options{options_.utf8, options_.colours, options_.now, options_.last_row});
}

std::unique_ptr<TranscriptRenderer> WindowRenderer::MakeTranscript() const {
  return std::make_unique<TranscriptRenderer>(
      out_, TranscriptRenderer::Options{options_.utf8, true, options_.now});
}

}  // namespace zelmar
