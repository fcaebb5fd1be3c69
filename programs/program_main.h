#pragma once

#include "driver/program_config.h"

namespace zelmar {

/// The whole of a program's main(): reads the command line; prints the usage text, the version or
/// a usage error where it asks for one, else sets up the POSIX platform and runs. Returns the
/// exit status.
int ProgramMain(const ProgramConfig& config, int argc, char** argv);

}  // namespace zelmar
