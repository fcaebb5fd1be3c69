#pragma once

#include <string>
#include <string_view>

namespace zelmar::fuzzing {

/// Reads `reply` with ParseReply and checks what must hold for every reply: an outcome of the
/// parser's own, unchanged by blanks around the reply, negated by a leading minus, and equal to
/// the exact value for plain digits and for simple decimal fractions. Returns the first property
/// that does not hold, or an empty text.
std::string CheckReplyParser(std::string_view reply);

/// Feeds raw key bytes through the line editor, as key presses and as a stream, from the prompt's
/// place on row 1 and from near the bottom of the scrolling area. Checks that the cursor stays on
/// the screen, that every reply holds at most 255 printable characters or Tabs and reads to an
/// outcome of the parser's own, that the reply on row 1 is shown exactly as it stands, and that
/// the printer echo gets only printable characters and CR LF. Returns the first property that does
/// not hold, or an empty text.
std::string CheckLineEditor(std::string_view keys);

}  // namespace zelmar::fuzzing
