#include "platform/terminal/terminal_sequences.h"

#include <cstring>

namespace zelmar {

namespace {

// The PC's colour bits are blue, green, red from the lowest; the terminal's red, green, blue.
constexpr char kTerminalColourDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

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

void AppendCursorPosition(std::string& out, int row, int column) {
  char bytes[32];
  std::size_t n = WriteText("\x1b[", bytes);  // CUP: CSI row ; column H
  n += WriteNumber(row, bytes + n);
  bytes[n++] = ';';
  n += WriteNumber(column, bytes + n);
  bytes[n++] = 'H';
  out.append(bytes, n);
}

void AppendColour(std::string& out, Colour colour) {
  // SGR: 0 resets, 1 is increased intensity, 3x the foreground, 4x the background.
  out.append("\x1b[0;");
  if (colour & 0x08) out.append("1;");
  out.push_back('3');
  out.push_back(kTerminalColourDigit[colour & 0x07]);
  out.append(";4");
  out.push_back(kTerminalColourDigit[(colour >> 4) & 0x07]);
  out.push_back('m');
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
