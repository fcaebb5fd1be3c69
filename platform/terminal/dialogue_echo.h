#pragma once

#include <memory>

#include "platform/terminal/screen_renderer.h"

namespace zelmar {

/// For standard input a terminal and standard output a file or a pipe: the screen goes to `screen`
/// (the transcript, unchanged), and the dialogue with the person at the keyboard (the question,
/// the reply as it is typed, the retry dialogue) also to `echo` (a transcript that shows the row
/// under the cursor at key waits, on standard error), until the prompt has taken its reply or
/// the run ends. The echo's rows are then completed, and it writes nothing more.
class DialogueEcho final : public ScreenRenderer {
 public:
  DialogueEcho(std::unique_ptr<ScreenRenderer> screen, std::unique_ptr<ScreenRenderer> echo)
      : screen_(std::move(screen)), echo_(std::move(echo)) {}

  void Clear(Colour colour) override;
  void Put(int row, int column, unsigned char ch, Colour colour) override;
  void ScrollUp(Colour colour) override;
  void MoveCursor(int row, int column) override;
  void LineEnded() override;
  void Flush() override;
  void BeforeKeyWait() override;
  void ReplyTaken() override;
  void Redraw() override { screen_->Redraw(); }
  void Finish() override;

 private:
  void EndEcho();

  std::unique_ptr<ScreenRenderer> screen_;
  std::unique_ptr<ScreenRenderer> echo_;
};

}  // namespace zelmar
