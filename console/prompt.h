#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "console/screen.h"
#include "platform/keyboard.h"

namespace zelmar {

/// Ask for a 32-bit integer: writes the prompt, "?" and a space, reads one reply line (edited on
/// the screen when the keyboard is interactive, the next input line otherwise), ends the line and
/// reads the number; a reply that cannot be taken leads to the retry dialogue and the prompt again.
/// `break_check` runs whenever the keyboard reports a request. Throws FatalError("Input past end
/// of file") when the input ends before a reply line was begun, or Ctrl+D is typed while the reply
/// holds no character (LineEditor::EndsInput); the cursor then stays after the
/// prompt, so the report comes on the row below. A `given` reply (from the command line) stands
/// for the first line read: it is shown after the prompt as if it had been typed.
std::int32_t AskForInteger(Screen& screen, Keyboard& keyboard, std::string_view prompt,
                           const std::function<void()>& break_check,
                           std::optional<std::string_view> given = std::nullopt);

}  // namespace zelmar
