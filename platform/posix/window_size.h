#pragma once

namespace zelmar {

/// The rows and columns of a terminal's window; 0 and 0 when the terminal does not tell.
struct WindowSize {
  int rows = 0;
  int columns = 0;
};

/// The window size of the terminal on `fd`.
WindowSize TerminalWindowSize(int fd);

}  // namespace zelmar
