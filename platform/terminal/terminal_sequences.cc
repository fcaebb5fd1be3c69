#include "platform/terminal/terminal_sequences.h"

#include <algorithm>
#include <cstring>

namespace zelmar {

namespace {

// The PC's colour bits are blue, green, red from the lowest; the terminal's red, green, blue.
constexpr char kTerminalColourDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

// White on black, with or without the intensity bit: drawn in the terminal's default colours.
constexpr Colour kOrdinaryColour = 0x07;

// Decimal digits of a small positive number; no allocation, so the signal path may use it.
std::size_t WriteNumber(int value, char* out) {
  char digits[12];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && count < sizeof digits);
  for (std::size_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  return count;
}

std::size_t WriteText(std::string_view text, char* out) {
  std::memcpy(out, text.data(), text.size());
  return text.size();
}

}  // namespace

void SequenceText::Add(std::string_view text) {
  const std::size_t n = std::min(text.size(), bytes_.size() - size_);
  std::memcpy(bytes_.data() + size_, text.data(), n);
  size_ += n;
}

void SequenceText::AddNumber(int value) {
  char digits[12];
  Add(std::string_view(digits, WriteNumber(value, digits)));
}

SequenceText CursorPosition(int row, int column) {
  SequenceText text;
  text.Add("\x1b[");  // CUP: CSI row ; column H
  text.AddNumber(row);
  text.Add(';');
  text.AddNumber(column);
  text.Add('H');
  return text;
}

bool ShowsDefaultBackground(Colour colour, bool colours) {
  return !colours || (colour & 0x77) == kOrdinaryColour;
}

SequenceText ColourSequence(Colour colour, bool colours) {
  // SGR: 0 resets to the default colours, 1 is increased intensity, 3x the foreground, 4x the
  // background.
  SequenceText text;
  if (ShowsDefaultBackground(colour, colours)) {
    text.Add((colour & 0x08) != 0 ? "\x1b[0;1m" : "\x1b[0m");
    return text;
  }
  text.Add("\x1b[0;");
  if (colour & 0x08) text.Add("1;");
  text.Add('3');
  text.Add(kTerminalColourDigit[colour & 0x07]);
  text.Add(";4");
  text.Add(kTerminalColourDigit[(colour >> 4) & 0x07]);
  text.Add('m');
  return text;
}

std::size_t WriteLeaveSequence(int last_row, char* out) {
  std::size_t n = 0;
  n += WriteText(sequence::kDefaultColours, out + n);
  n += WriteText(sequence::kScrollWholeScreen, out + n);
  n += WriteText(sequence::kAutoWrapOn, out + n);
  n += WriteText(sequence::kShowCursor, out + n);
  // CUP to the last row written, then CR LF, which scrolls the whole screen when that row is the
  // terminal's bottom row.
  n += WriteText("\x1b[", out + n);
  n += WriteNumber(last_row > 0 ? last_row : 1, out + n);
  n += WriteText(";1H", out + n);
  if (last_row > 0) n += WriteText("\r\n", out + n);
  return n;
}

}  // namespace zelmar
