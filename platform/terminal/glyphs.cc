/*
 * Maps screen codes to constant strings, so the returned views stay valid, and recognises UTF-8
 * under its various spellings.
 */
#include "platform/terminal/glyphs.h"

#include <string>

namespace zelmar {

namespace {
constexpr std::string_view kPrintable =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
    "abcdefghijklmnopqrstuvwxyz{|}~";
}  // namespace

std::string_view GlyphFor(unsigned char ch, bool utf8) {
  if (ch == 2) return utf8 ? "\xE2\x98\xBB" : "*";
  // The table starts at the space: 'A' is 0x41, so index 0x21.
  if (ch >= 0x20 && ch <= 0x7E) return kPrintable.substr(ch - 0x20, 1);
  return utf8 ? "\xEF\xBF\xBD" : "?";  // U+FFFD, the replacement character
}

bool CodesetIsUtf8(std::string_view codeset) {
  std::string letters;
  for (char c : codeset) {
    // Setting bit 0x20 lowers ASCII letters and leaves digits alone: "UTF-8" becomes "utf8".
    if (c != '-' && c != '_') letters.push_back(static_cast<char>(c | 0x20));
  }
  return letters == "utf8";
}

}  // namespace zelmar
