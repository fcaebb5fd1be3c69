#pragma once

namespace zelmar {

/// The continuation bytes that a UTF-8 lead byte announces; 0 for any other byte. The key
/// router keeps a character's bytes together with it, and the line editor makes it one cell.
constexpr int Utf8ContinuationsAfter(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return 1;
  if (byte >= 0xE0 && byte <= 0xEF) return 2;
  if (byte >= 0xF0 && byte <= 0xF4) return 3;
  return 0;
}

/// Whether `byte` continues a UTF-8 character.
constexpr bool IsUtf8Continuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

}  // namespace zelmar
