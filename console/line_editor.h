#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/screen.h"

namespace zelmar {

/// Builds reply lines from raw bytes and shows them on the screen as they come. CR, LF or CR LF
/// ends the line. From an interactive keyboard the bytes are key presses: Backspace (127 or 8)
/// takes back the last character, Ctrl+U the whole reply (the keyboard has already swallowed the
/// escape sequences of other keys). From a stream the bytes are the input's lines and nothing
/// edits them. Every other character stays in the reply, at most kLongestReply of them, each shown
/// as one cell: a printable character as itself, a Tab as a blank, and any other (a control
/// character, a byte outside printable ASCII, a multibyte UTF-8 character) as kStrayCharacterCell,
/// so that the reply parser meets it and nothing is dropped silently. Ctrl+D on a keyboard whose
/// reply is still empty is the end of the input, as in a terminal's canonical mode; later in the
/// reply it is a stray character like any other.
class LineEditor {
 public:
  static constexpr std::size_t kLongestReply = 255;
  /// The console code that shows a character the console has no glyph for.
  static constexpr unsigned char kStrayCharacterCell = 0x7F;

  LineEditor(Screen& screen, bool interactive) : screen_(screen), interactive_(interactive) {}

  /// Takes the next byte. When it ends the line, returns the reply and starts the next line.
  std::optional<std::string> Take(unsigned char byte);
  /// Ends the line being read because the input has ended: returns its reply so far.
  std::string Finish();
  /// Whether `byte`, taken next, would end the input instead (Ctrl+D as the first key of an
  /// interactive reply, or after every character of it was taken back).
  bool EndsInput(unsigned char byte) const;

  /// Whether a byte of the current line has arrived (a line feed that completes the previous
  /// line's CR LF does not count).
  bool begun() const { return begun_; }
  /// The reply of the current line so far, its bytes as they came.
  const std::string& reply() const { return reply_; }
  /// How many characters (cells) the reply holds.
  std::size_t characters() const { return sizes_.size(); }

 private:
  /// Whether `byte` continues the multibyte character before it.
  bool Continues(unsigned char byte);
  void Append(unsigned char byte);
  void EraseLast();
  std::string EndLine();

  Screen& screen_;
  bool interactive_;
  std::string reply_;
  /// The bytes of each character of the reply, in order.
  std::vector<std::uint8_t> sizes_;
  /// Continuation bytes still expected by the last character; negative when that character was
  /// not taken (the reply was full) and its continuations go with it.
  int continuations_ = 0;
  bool begun_ = false;
  bool after_carriage_return_ = false;
};

}  // namespace zelmar
