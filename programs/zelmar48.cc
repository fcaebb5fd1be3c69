#include "driver/run.h"
#include "platform/posix_platform.h"

int main() {
  constexpr zelmar::ProgramConfig kZelmar48{
      .module_name = "ZELMAR48",
      .max_array_bytes = 65536,
      .counting = zelmar::CountingWidth::k16Bit,
      .fatal_exit_status = 0,
      .closing_key_discards = 1,
  };
  zelmar::PosixPlatform posix;
  return posix.Finish(zelmar::RunProgram(kZelmar48, posix.platform()));
}
