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

}  // namespace zelmar
