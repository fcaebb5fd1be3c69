/*
 * Sorts key bytes into request flags and type-ahead; during a pause, a key other than break or
 * pause ends it and is dropped.
 */
#include "platform/key_router.h"

namespace zelmar {

namespace {
constexpr unsigned char kEscape = 0x1B;
}  // namespace

void RouteKeys(std::string_view bytes, RequestFlags& flags, std::deque<unsigned char>& type_ahead) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == kBreakKey) {
      flags.RaiseBreak();
    } else if (byte == kPauseKey) {
      flags.BeginPause();
    } else if (flags.PauseInForce()) {
      flags.EndPause();
      // Drops the rest of `bytes` too, so an arrow key's ESC [ A leaves no "[A" typed ahead.
      if (byte == kEscape) return;
    } else if (byte == kPrintEchoKey) {
      flags.TogglePrintEcho();
    } else {
      type_ahead.push_back(byte);
    }
  }
}

}  // namespace zelmar
