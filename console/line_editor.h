#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "console/screen.h"

namespace zelmar {

/// Builds reply lines from raw bytes and shows them on the screen as they come. Printable
/// characters and Tab are appended (a Tab is kept as '\t' and shown as one blank cell), at most
/// kLongestReply of them; CR, LF or CR LF ends the line. From an interactive keyboard the bytes
/// are key presses: Backspace (127 or 8) takes back the last character, Ctrl+U the whole reply,
/// and the escape sequences of other keys are swallowed whole. From a stream the bytes are the
/// input's lines and nothing edits them. Any other byte is ignored.
class LineEditor {
 public:
  static constexpr std::size_t kLongestReply = 255;

  LineEditor(Screen& screen, bool interactive) : screen_(screen), interactive_(interactive) {}

  /// Takes the next byte. When it ends the line, returns the reply and starts the next line.
  std::optional<std::string> Take(unsigned char byte);
  /// Ends the line being read because the input has ended: returns its reply so far.
  std::string Finish();

  /// Whether a byte of the current line has arrived (a line feed that completes the previous
  /// line's CR LF does not count).
  bool begun() const { return begun_; }
  /// The reply of the current line so far.
  const std::string& reply() const { return reply_; }

 private:
  enum class Escape {
    kNone,
    kStart,
    kControlSequenceStart,
    kControlSequence,
    kLinuxFunctionKey,
    kSingleShift,
  };

  bool SwallowedByEscape(unsigned char byte);
  void Append(unsigned char byte);
  void EraseLast();
  std::string EndLine();

  Screen& screen_;
  bool interactive_;
  std::string reply_;
  bool begun_ = false;
  bool after_carriage_return_ = false;
  Escape escape_ = Escape::kNone;
};

}  // namespace zelmar
