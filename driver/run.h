#pragma once

#include "driver/program_config.h"
#include "platform/platform.h"

namespace zelmar {

/// One whole run of a program on `platform`: the dialogue, the four phases, the result and the
/// timing report, or the report of whatever ended it early. Returns the exit status.
int RunProgram(const ProgramConfig& config, Platform& platform);

}  // namespace zelmar
