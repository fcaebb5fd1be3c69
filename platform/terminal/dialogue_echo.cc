/*
 * Forwards the drawing calls to the screen first and then to the echo while there is one. A null
 * `echo_` is the sole mark that the echo has ended, so the methods test it at every call;
 * `screen_` is used unchecked and must not be null.
 */
#include "platform/terminal/dialogue_echo.h"

namespace zelmar {

void DialogueEcho::Clear(Colour colour) {
  screen_->Clear(colour);
  if (echo_) echo_->Clear(colour);
}

void DialogueEcho::Put(int row, int column, unsigned char ch, Colour colour) {
  screen_->Put(row, column, ch, colour);
  if (echo_) echo_->Put(row, column, ch, colour);
}

void DialogueEcho::ScrollUp(Colour colour) {
  screen_->ScrollUp(colour);
  if (echo_) echo_->ScrollUp(colour);
}

void DialogueEcho::MoveCursor(int row, int column) {
  screen_->MoveCursor(row, column);
  if (echo_) echo_->MoveCursor(row, column);
}

void DialogueEcho::LineEnded() {
  screen_->LineEnded();
  if (echo_) echo_->LineEnded();
}

void DialogueEcho::Flush() {
  screen_->Flush();
  if (echo_) echo_->Flush();
}

void DialogueEcho::BeforeKeyWait() {
  screen_->BeforeKeyWait();
  if (echo_) echo_->BeforeKeyWait();
}

void DialogueEcho::ReplyTaken() {
  EndEcho();
  screen_->ReplyTaken();
}

// If a reply was taken earlier, EndEcho returns at once and the echo's rows are not completed
// twice; otherwise they are completed here.
void DialogueEcho::Finish() {
  EndEcho();
  screen_->Finish();
}

void DialogueEcho::EndEcho() {
  if (!echo_) return;
  // Until now the screen has held only the dialogue: its rows, completed, end the echo.
  echo_->Finish();
  // Comes after the echo's own Finish, since this destroys it.
  echo_.reset();
}

}  // namespace zelmar
