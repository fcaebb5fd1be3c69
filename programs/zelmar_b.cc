/*
 * Runs a configuration built here on the POSIX platform; the exit status is what the platform's
 * Finish makes of the run's result.
 */
#include <cstdint>

#include "driver/run.h"
#include "platform/posix_platform.h"

int main() {
  constexpr zelmar::ProgramConfig kZelmarB{
      .module_name = "ZELMAR_B",
      .max_array_bytes = INT64_MAX,  // only the element count limits the arrays
      .counting = zelmar::CountingWidth::k32Bit,
      .fatal_exit_status = 0,
      .closing_key_discards = 1,
  };
  zelmar::PosixPlatform posix;
  return posix.Finish(zelmar::RunProgram(kZelmarB, posix.platform()));
}
