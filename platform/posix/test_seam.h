#pragma once

namespace zelmar {

/// What the program tells a trial of the test build about its waits, one byte each, so that a
/// trial in a real terminal knows rather than guesses where the run stands. The bytes go to the
/// descriptor that the environment's ZELMAR_TEST_WAIT_FD names, in a build configured with
/// ZELMAR_TEST_SEAM on; in any other build, or without that variable, nothing is written and the
/// calls cost nothing.
enum class SeamEvent : char {
  kWaitForKey = 'K',            ///< the prompt or the closing prompt waits for a key
  kWaitInPause = 'P',           ///< a pause waits for the key that ends it
  kKeysRead = 'k',              ///< the key reader took bytes from the terminal
  kKeysLeftToForeground = 'b',  ///< the key reader found itself in the background and read nothing
  kKeyboardEmptied = 'D',       ///< the type-ahead and the terminal's pending input were discarded
  kWaitForRoom = 'W',           ///< a file (the result file, the printer) waits for room
  kWaitForStandardRoom = 'S',   ///< standard output or standard error waits for room
  kWaitForReader = 'R',         ///< a FIFO waits for its reader to come
};

/// Tells the trial of `event`, from any thread (not from a signal handler).
void NoteForTrial(SeamEvent event) noexcept;

/// Tells the trial that output to `fd` waits for room, naming standard output and error apart.
void NoteWaitForRoom(int fd) noexcept;

}  // namespace zelmar
