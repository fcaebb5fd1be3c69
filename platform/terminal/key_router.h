#pragma once

#include <deque>
#include <string_view>

#include "platform/terminal/request_flags.h"

namespace zelmar {

/// The bytes of the request keys.
inline constexpr unsigned char kBreakKey = 0x03;      // Ctrl+C
inline constexpr unsigned char kPauseKey = 0x13;      // Ctrl+S
inline constexpr unsigned char kPrintEchoKey = 0x10;  // Ctrl+P

/// Sorts the bytes of one read from the terminal: Ctrl+C raises a break, Ctrl+S a pause,
/// Ctrl+P a print-echo request; while a pause is in force any other key ends it and is dropped
/// (an escape sequence with it, as it arrives in the same read); all other keys go into the
/// type-ahead buffer.
void RouteKeys(std::string_view bytes, RequestFlags& flags, std::deque<unsigned char>& type_ahead);

}  // namespace zelmar
