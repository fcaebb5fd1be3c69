#pragma once

namespace zelmar {

/// How the screen reaches standard output.
enum class OutputMode {
  kTerminal,      ///< drawn with control sequences
  kDumbTerminal,  ///< a plain transcript, plus the row under the cursor at every key wait
  kTranscript,    ///< a plain transcript: a file or a pipe
};

/// A terminal with a usable TERM is drawn on; one whose TERM is unset, empty or "dumb" gets the
/// transcript with its rows shown at key waits; anything that is not a terminal the transcript.
OutputMode ChooseOutputMode(bool output_is_terminal, const char* term);

/// Colours, unless NO_COLOR is set to a non-empty value (bold is kept either way).
bool ColoursWanted(const char* no_color);

/// Whether a terminal window of `rows` and `columns` holds the console: 80 columns and 24 rows or
/// more (the console never writes row 25 by itself). A size the terminal does not tell (0) is
/// taken to hold it.
bool WindowHoldsConsole(int rows, int columns);

}  // namespace zelmar
