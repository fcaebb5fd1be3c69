#pragma once

#include <string_view>

namespace zelmar {

/// How a screen character is shown: code 2 as U+263B (a filled smiling face) when the character
/// set is UTF-8, else as "*"; printable ASCII as itself; any other code (a character the console
/// cannot show) as U+FFFD, the replacement character, when the character set is UTF-8, else "?".
std::string_view GlyphFor(unsigned char ch, bool utf8);

/// Whether a character set name (as nl_langinfo(CODESET) gives it) is UTF-8.
bool CodesetIsUtf8(std::string_view codeset);

}  // namespace zelmar
