#include "platform/terminal/key_router.h"

#include "platform/utf8_lead_byte.h"

namespace zelmar {

namespace {
constexpr unsigned char kBell = 0x07;
constexpr unsigned char kCancel = 0x18;
constexpr unsigned char kSubstitute = 0x1A;
constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kDelete = 0x7F;

}  // namespace

void KeyRouter::Route(std::string_view bytes, std::int64_t now_ms, RequestFlags& flags,
                      TypeAhead& type_ahead) {
  if (state_ != State::kGround && now_ms - last_read_ms_ > kSequenceGapMilliseconds) {
    state_ = State::kGround;
  }
  last_read_ms_ = now_ms;
  for (const char key : bytes) {
    const auto byte = static_cast<unsigned char>(key);
    if (state_ != State::kGround && Swallowed(byte, type_ahead)) continue;
    Ground(byte, flags, type_ahead);
  }
}

void KeyRouter::Ground(unsigned char byte, RequestFlags& flags, TypeAhead& type_ahead) {
  if (byte == kBreakKey) {
    flags.RaiseBreak();
  } else if (byte == kPauseKey) {
    flags.BeginPause();
  } else if (flags.PauseInForce()) {
    // The key that ends the pause is dropped, a sequence or a multibyte character whole.
    flags.EndPause();
    if (byte == kEscape) {
      state_ = State::kEscape;
      escape_ended_pause_ = true;
    } else if (const int continuations = Utf8ContinuationsAfter(byte); continuations != 0) {
      state_ = State::kContinuations;
      left_ = continuations;
    }
  } else if (byte == kPrintEchoKey) {
    flags.TogglePrintEcho();
  } else if (byte == kEscape) {
    state_ = State::kEscape;
    escape_ended_pause_ = false;
  } else {
    type_ahead.Push(byte);
  }
}

bool KeyRouter::Swallowed(unsigned char byte, TypeAhead& type_ahead) {
  switch (state_) {
    case State::kEscape:
      return AfterEscape(byte, type_ahead);
    case State::kCsiFirst:
      if (byte == 'M') {
        state_ = State::kMouse;
        left_ = 3;
        return true;
      }
      if (byte == '[') {
        state_ = State::kOneMore;
        return true;
      }
      [[fallthrough]];
    case State::kCsi:
      if (byte >= 0x20 && byte <= 0x3F) {  // parameter and intermediate bytes
        state_ = State::kCsi;
        return true;
      }
      if (byte >= 0x40 && byte <= 0x7E) {  // the final byte
        state_ = State::kGround;
        return true;
      }
      break;
    case State::kOneMore:
      if (byte >= 0x20 && byte <= 0x7E) {
        state_ = State::kGround;
        return true;
      }
      break;
    case State::kMouse:
      // Button and position, each 32 more than its value, so never a control byte.
      if (byte >= 0x20) {
        if (--left_ == 0) state_ = State::kGround;
        return true;
      }
      break;
    case State::kString:
      if (byte == kEscape) {
        state_ = State::kStringEscape;
        return true;
      }
      if (byte == kBell || byte == kCancel || byte == kSubstitute) {
        state_ = State::kGround;
        return true;
      }
      if (byte >= 0x20) return true;
      break;
    case State::kStringEscape:
      if (byte == '\\') {  // ESC \ ends the string
        state_ = State::kGround;
        return true;
      }
      // The string ended without its terminator; the ESC begins a sequence of its own.
      state_ = State::kEscape;
      escape_ended_pause_ = false;
      return AfterEscape(byte, type_ahead);
    case State::kContinuations:
      if (byte >= 0x80 && byte <= 0xBF) {
        if (--left_ == 0) state_ = State::kGround;
        return true;
      }
      break;
    case State::kGround:
      break;
  }
  state_ = State::kGround;
  return false;
}

bool KeyRouter::AfterEscape(unsigned char byte, TypeAhead& type_ahead) {
  switch (byte) {
    case kEscape:
      // The first Esc was a key of its own; the second may begin a sequence.
      escape_ended_pause_ = false;
      return true;
    case '[':
      state_ = State::kCsiFirst;
      return true;
    case 'N':
    case 'O':
      state_ = State::kOneMore;
      return true;
    case ']':
    case 'P':
    case 'X':
    case '^':
    case '_':
      state_ = State::kString;
      return true;
    case kDelete:  // Alt+Backspace: a key without a character, swallowed whole
      state_ = State::kGround;
      return true;
    default:
      break;
  }
  state_ = State::kGround;
  // Any other printable character after an Esc is what Alt and that key send, or a person who
  // typed Esc and the key quickly: no sequence. The Esc stays as a stray character of the reply
  // (unless it was the key that ended a pause) and the character counts as itself, so that the
  // reply is not taken for a number the user did not type.
  if (byte >= 0x20 && byte <= 0x7E && !escape_ended_pause_) type_ahead.Push(kEscape);
  return false;
}

}  // namespace zelmar
