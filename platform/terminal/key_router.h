#pragma once

#include <cstdint>
#include <string_view>

#include "platform/terminal/request_flags.h"
#include "platform/terminal/type_ahead.h"

namespace zelmar {

/// The bytes of the request keys.
inline constexpr unsigned char kBreakKey = 0x03;      // Ctrl+C
inline constexpr unsigned char kPauseKey = 0x13;      // Ctrl+S
inline constexpr unsigned char kPrintEchoKey = 0x10;  // Ctrl+P

/// Sorts the bytes read from the terminal into keys: Ctrl+C raises a break, Ctrl+S a pause,
/// Ctrl+P a print-echo request; while a pause is in force the next key ends it and is dropped
/// whole (an escape sequence, a multibyte character). The escape sequences of the keys that have
/// no character of their own are swallowed whole, however the reads split them: CSI (ESC [ ...
/// final byte), SS2 and SS3 (ESC N x, ESC O x), the Linux console's function keys (ESC [ [ x),
/// mouse reports (ESC [ M and three bytes), OSC, DCS, SOS, PM and APC strings (up to BEL or
/// ESC \), and Alt+Backspace (ESC DEL). An Esc that no byte of a sequence follows within
/// kSequenceGapMilliseconds is a key of its own and is ignored; a sequence that stops for as long
/// ends there, and what comes later counts as keys again. An Esc followed at once by any other
/// printable character (an Alt key, or Esc and a key typed quickly) begins no sequence: both go
/// into the type-ahead buffer, where the Esc is a stray character of the reply. A control byte
/// cannot belong to a sequence: it ends one and counts as itself, so that Enter and Ctrl+C always
/// work. Every other byte goes into the type-ahead buffer.
class KeyRouter {
 public:
  /// The longest pause between the bytes of one escape sequence; a terminal sends a sequence in
  /// one go, a person types the next key much later.
  static constexpr std::int64_t kSequenceGapMilliseconds = 50;

  /// Takes the bytes of one read, made at `now_ms` on a monotonic clock.
  void Route(std::string_view bytes, std::int64_t now_ms, RequestFlags& flags,
             TypeAhead& type_ahead);

 private:
  enum class State {
    kGround,
    kEscape,         ///< after ESC
    kCsiFirst,       ///< after ESC [
    kCsi,            ///< in the parameters of a control sequence
    kOneMore,        ///< one printable byte ends it (SS2, SS3, ESC [ [ x)
    kMouse,          ///< the three bytes of a mouse report
    kString,         ///< the body of a control string
    kStringEscape,   ///< ESC inside a control string
    kContinuations,  ///< the rest of a multibyte character that ended a pause
  };

  void Ground(unsigned char byte, RequestFlags& flags, TypeAhead& type_ahead);
  /// A byte of a sequence or a dropped character; false when it is none and counts as itself.
  bool Swallowed(unsigned char byte, TypeAhead& type_ahead);
  bool AfterEscape(unsigned char byte, TypeAhead& type_ahead);

  State state_ = State::kGround;
  int left_ = 0;  ///< bytes still to come in kMouse and kContinuations
  /// The Esc of kEscape was the key that ended a pause, dropped whatever follows it.
  bool escape_ended_pause_ = false;
  std::int64_t last_read_ms_ = 0;
};

}  // namespace zelmar
