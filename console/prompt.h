#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "console/screen.h"
#include "platform/keyboard.h"

namespace zelmar {

/// Ask for a 32-bit integer: writes the prompt, "?" and a space, reads one reply line (edited on
/// the screen when the keyboard is interactive, the next input line otherwise), ends the line and
/// reads the number; a reply that cannot be taken leads to the retry dialogue and the prompt again.
/// `break_check` runs whenever the keyboard reports a request. Throws FatalError("Input past end
/// of file") when the input ends before a reply line was begun; the cursor then stays after the
/// prompt, so the report comes on the row below.
std::int32_t AskForInteger(Screen& screen, Keyboard& keyboard, std::string_view prompt,
                           const std::function<void()>& break_check);

}  // namespace zelmar
