#include "console/prompt.h"

#include <optional>
#include <string>
#include <utility>

#include "console/line_editor.h"
#include "console/reply_parser.h"
#include "run_guards/fatal_error.h"

namespace zelmar {

namespace {

// The message of the retry dialogue for an outcome, or none.
const char* RetryMessage(ReplyOutcome::Kind kind) {
  switch (kind) {
    case ReplyOutcome::Kind::kOverflow:
      return "Overflow";
    case ReplyOutcome::Kind::kTypeMismatch:
      return "Type mismatch";
    case ReplyOutcome::Kind::kValue:
    case ReplyOutcome::Kind::kRetry:
      break;
  }
  return nullptr;
}

// Reads one reply line through the editor. The screen is shown before every wait for a key; from
// a stream, whose bytes do not wait on a person, only before the first byte of the line.
std::string ReadReply(Screen& screen, Keyboard& keyboard, LineEditor& editor,
                      const std::function<void()>& break_check) {
  const bool interactive = keyboard.IsInteractive();
  bool show = true;
  for (;;) {
    if (show) screen.display().BeforeKeyWait();
    const Key key = keyboard.ReadKey();
    switch (key.kind) {
      case Key::Kind::kRequest:
        break_check();
        show = true;
        break;
      case Key::Kind::kEndOfInput:
        if (!editor.begun()) throw FatalError(message::kInputPastEndOfFile);
        return editor.Finish();
      case Key::Kind::kByte:
        // Ctrl+D before any character of the reply: the input ends there, as a terminal in
        // canonical mode would have it.
        if (editor.EndsInput(key.byte)) throw FatalError(message::kInputPastEndOfFile);
        if (std::optional<std::string> reply = editor.Take(key.byte)) return std::move(*reply);
        show = interactive;
        break;
    }
  }
}

// Shows a reply that did not come from the keyboard as the editor shows typed bytes.
std::string TypeReply(Screen& screen, std::string_view reply) {
  LineEditor typist(screen, false);
  for (const char c : reply) typist.Take(static_cast<unsigned char>(c));
  return typist.Finish();
}

// Begins with the cursor at column 1 of the row below the reply.
void RetryDialogue(Screen& screen, const char* message) {
  screen.EndLine();
  if (message != nullptr) {
    screen.WriteText(message);
    screen.EndLine();
  }
  screen.WriteText("Redo from start");
  screen.EndLine();
}

}  // namespace

std::int32_t AskForInteger(Screen& screen, Keyboard& keyboard, std::string_view prompt,
                           const std::function<void()>& break_check,
                           std::optional<std::string_view> given) {
  LineEditor editor(screen, keyboard.IsInteractive());
  for (;;) {
    screen.WriteText(prompt);
    screen.WriteText("? ");
    const std::string reply =
        given ? TypeReply(screen, *given) : ReadReply(screen, keyboard, editor, break_check);
    given.reset();
    screen.EndLine();
    const ReplyOutcome outcome = ParseReply(reply);
    if (outcome.kind == ReplyOutcome::Kind::kValue) return outcome.value;
    RetryDialogue(screen, RetryMessage(outcome.kind));
  }
}

}  // namespace zelmar
