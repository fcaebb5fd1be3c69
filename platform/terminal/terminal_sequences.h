#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/display.h"

namespace zelmar {

/// The ECMA-48 control sequences the terminal renderer writes (CSI is ESC [).
namespace sequence {
inline constexpr std::string_view kEraseDisplay = "\x1b[2J";        // ED 2: every cell blank
inline constexpr std::string_view kScrollRows1To24 = "\x1b[1;24r";  // DECSTBM: scrolling area
inline constexpr std::string_view kScrollWholeScreen = "\x1b[r";    // DECSTBM: margins reset
inline constexpr std::string_view kAutoWrapOff = "\x1b[?7l";        // DECAWM reset
inline constexpr std::string_view kAutoWrapOn = "\x1b[?7h";         // DECAWM set
inline constexpr std::string_view kShowCursor = "\x1b[?25h";        // DECTCEM set
inline constexpr std::string_view kDefaultColours = "\x1b[0m";      // SGR 0
inline constexpr char kLineFeed = '\n';  // LF: at the bottom margin it scrolls the area up
}  // namespace sequence

/// A control sequence built in place, so that drawing the screen allocates nothing.
class SequenceText {
 public:
  void Add(std::string_view text);
  void Add(char byte) { Add(std::string_view(&byte, 1)); }
  void AddNumber(int value);
  std::string_view view() const { return std::string_view(bytes_.data(), size_); }

 private:
  std::array<char, 24> bytes_{};
  std::size_t size_ = 0;
};

/// CUP: the cursor to `row`, `column` (from 1).
SequenceText CursorPosition(int row, int column);

/// SGR for a text cell's colour attribute. The console's ordinary colours, 7 on 0, are the
/// terminal's default foreground and background, so that a light-themed terminal keeps its theme,
/// and 15 on 0 is the default foreground in bold. Any other attribute: the intensity bit as "bold"
/// (increased intensity), the three colour bits of foreground and background in the terminal's
/// colour order. Without `colours` (NO_COLOR), only the intensity bit is shown, as bold.
SequenceText ColourSequence(Colour colour, bool colours = true);

/// Whether a blank cell in `colour` looks as a cell erased in the default colours does.
bool ShowsDefaultBackground(Colour colour, bool colours = true);

/// Everything that gives the terminal back after the screen: default colours, the whole screen
/// as scrolling area, auto-wrap on, the cursor visible and at column 1 of the row below
/// `last_row` (the lowest row holding anything, 0 for none). Writes at most
/// kLeaveSequenceCapacity bytes into `out` and returns their number. Async-signal-safe.
inline constexpr std::size_t kLeaveSequenceCapacity = 64;
std::size_t WriteLeaveSequence(int last_row, char* out);

}  // namespace zelmar
