#pragma once

#include <cstdint>

#include "driver/program_config.h"

namespace zelmar {

/// ZELMAR_B: 32-bit counting; only the element count limits the arrays.
inline constexpr ProgramConfig kZelmarB{
    .program_name = "zelmar_b",
    .module_name = "ZELMAR_B",
    .max_array_bytes = INT64_MAX,
    .counting = CountingWidth::k32Bit,
    .fatal_exit_status = 1,
    .closing_key_discards = 1,
};

/// ZELMAR48: 16-bit counting, arrays of at most 65536 bytes.
inline constexpr ProgramConfig kZelmar48{
    .program_name = "zelmar48",
    .module_name = "ZELMAR48",
    .max_array_bytes = 65536,
    .counting = CountingWidth::k16Bit,
    .fatal_exit_status = 1,
    .closing_key_discards = 1,
};

/// The second build of ZELMAR48: exit status 255 after a fatal error, and the keyboard emptied
/// once more after the closing prompt's key press.
inline constexpr ProgramConfig kZelmar48Second{
    .program_name = "zelmar48_186",
    .module_name = "ZELMAR48",
    .max_array_bytes = 65536,
    .counting = CountingWidth::k16Bit,
    .fatal_exit_status = 255,
    .closing_key_discards = 2,
};

}  // namespace zelmar
