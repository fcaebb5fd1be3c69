#include "driver/run.h"
#include "platform/posix_platform.h"

// The second build of ZELMAR48: it ends with exit status 255 after a fatal error and empties the
// keyboard once more after the closing prompt's key press.
int main() {
  constexpr zelmar::ProgramConfig kZelmar48Second{
      .module_name = "ZELMAR48",
      .max_array_bytes = 65536,
      .counting = zelmar::CountingWidth::k16Bit,
      .fatal_exit_status = 255,
      .closing_key_discards = 2,
  };
  zelmar::PosixPlatform posix;
  return posix.Finish(zelmar::RunProgram(kZelmar48Second, posix.platform()));
}
