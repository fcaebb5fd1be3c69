#pragma once

#include <optional>
#include <string_view>

#include "driver/program_config.h"
#include "platform/platform.h"

namespace zelmar {

/// One whole run of a program on `platform`: the dialogue, the four phases, the result and the
/// timing report, or the report of whatever ended it early. A `reply` from the command line
/// answers the question as if it had been typed. Returns the exit status.
int RunProgram(const ProgramConfig& config, Platform& platform,
               std::optional<std::string_view> reply = std::nullopt);

}  // namespace zelmar
