#include "console/screen.h"

#include <cerrno>

#include "console/file_errors.h"
#include "run_guards/fatal_error.h"

namespace zelmar {

Screen::Screen(Display& display, Printer& printer) : display_(display), printer_(printer) {}

void Screen::Clear() {
  cells_.Fill(colour_);
  display_.Clear(colour_);
  row_ = 1;
  column_ = 1;
  ShowCursor();
}

void Screen::Locate(int row, int column) {
  row_ = row;
  column_ = column;
  ShowCursor();
}

void Screen::SetColour(Colour foreground) { colour_ = foreground & 0x0F; }

void Screen::Put(unsigned char ch) {
  // The 80th character leaves column_ at 81 on the same row; only the next one moves down, so a
  // full row followed by EndLine leaves no blank row.
  if (column_ > kColumns) EndLine();
  cells_.Set(row_, column_, Cell{ch, colour_});
  display_.Put(row_, column_, ch, colour_);
  ++column_;
  ShowCursor();
  if (echo_) {
    const char byte = static_cast<char>(ch);
    Echo(std::string_view(&byte, 1));
  }
}

void Screen::WriteText(std::string_view text) {
  for (char ch : text) Put(static_cast<unsigned char>(ch));
}

void Screen::WriteNumberItem(std::string_view item_text) {
  const int room = kColumns - column_ + 1;
  // The trailing space counts: " 12 " needs four columns and moves down from column 78. At column
  // 1 a new line would gain no room.
  if (static_cast<int>(item_text.size()) > room && column_ != 1) EndLine();
  WriteText(item_text);
}

void Screen::EndLine() {
  if (row_ >= kScrollRows) {
    row_ = kScrollRows;
    ScrollUp();
  } else {
    ++row_;
  }
  column_ = 1;
  ShowCursor();
  if (echo_) Echo("\r\n");
  display_.LineEnded();
}

void Screen::EraseBack() {
  if (column_ > 1) {
    --column_;
  } else if (row_ > 1) {
    // Steps back over a wrap, taking the row above to be filled up to column 80.
    --row_;
    column_ = kColumns;
  } else {
    return;
  }
  cells_.Set(row_, column_, Cell{' ', colour_});
  display_.Put(row_, column_, ' ', colour_);
  ShowCursor();
}

void Screen::ScrollUp() {
  cells_.ScrollUp(colour_);
  display_.ScrollUp(colour_);
}

void Screen::ShowCursor() { display_.MoveCursor(row_, column_ > kColumns ? kColumns : column_); }

void Screen::Echo(std::string_view bytes) {
  if (const int error = printer_.Write(bytes); error != 0) {
    // The report that follows goes to the console only.
    echo_ = false;
    // A wait for the printer that a break or a request to end cut short: the echo is off, and
    // the request is acted upon at the next break check.
    if (error == EINTR) return;
    throw FatalError(PrinterErrorMessage(error));
  }
}

}  // namespace zelmar
