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
/// the screen; that every reply holds at most 255 characters (a multibyte UTF-8 character counts
/// as one) and reads to an outcome of the parser's own, never to a value when it holds a byte
/// other than printable ASCII and Tab; that from a stream each reply is its whole line, up to its
/// 255th character; that the reply on row 1 is shown exactly as it stands, one cell a character
/// (the stray-character cell for one the console cannot show); and that the printer echo gets
/// only those cells and CR LF. Returns the first property that does not hold, or an empty text.
std::string CheckLineEditor(std::string_view keys);

}  // namespace zelmar::fuzzing
