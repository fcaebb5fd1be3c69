#include "platform/terminal/key_router.h"

namespace zelmar {

namespace {
constexpr unsigned char kEscape = 0x1B;
}  // namespace

void RouteKeys(std::string_view bytes, RequestFlags& flags, std::deque<unsigned char>& type_ahead) {
  for (const char key : bytes) {
    const auto byte = static_cast<unsigned char>(key);
    if (byte == kBreakKey) {
      flags.RaiseBreak();
    } else if (byte == kPauseKey) {
      flags.BeginPause();
    } else if (flags.PauseInForce()) {
      flags.EndPause();
      if (byte == kEscape) return;
    } else if (byte == kPrintEchoKey) {
      flags.TogglePrintEcho();
    } else {
      type_ahead.push_back(byte);
    }
  }
}

}  // namespace zelmar
